/*
 * Keeps the user's custom paper sizes in one JSON file: Load turns the file into forms, Save turns
 * a list of forms into the file, and StorePath picks the place for both. IsValid is their common
 * gate: Load drops single entries that fail it, while Save refuses the whole list. Nothing is
 * cached between calls, so a change means loading the list, editing it and saving all of it.
 */
#include "Forms.h"

#include "core/AtomicFile.h"
#include "core/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <set>

namespace vz::forms {

namespace {
constexpr int kMaxSize = 10'000'000;  // 10 m in 0.001 mm
constexpr qint64 kMaxFile = 4 * 1024 * 1024;
}  // namespace

QString StorePath() {
  const QString Env = qEnvironmentVariable("VZ_FORMS_FILE");
  if (!Env.isEmpty()) return Env;
  QString Base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (Base.isEmpty())
    Base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (Base.isEmpty()) Base = QDir::homePath() + QStringLiteral("/.config");
  return Base + QStringLiteral("/vzprint/forms.json");
}

bool IsValid(const TForm& F) {
  if (F.Name.isEmpty() || F.Name.size() > 63) return false;
  for (QChar C : F.Name)
    if (C.category() == QChar::Other_Control) return false;
  if (F.Name.trimmed() != F.Name) return false;
  if (F.Width <= 0 || F.Height <= 0 || F.Width > kMaxSize || F.Height > kMaxSize) return false;
  // The printable area must lie within the sheet and not be empty: on a 100000 wide sheet, left
  // 5000 and right 95000 pass, right 100001 does not.
  if (F.Left < 0 || F.Top < 0 || F.Right > F.Width || F.Bottom > F.Height || F.Left >= F.Right ||
      F.Top >= F.Bottom)
    return false;
  return F.Id >= 1 && F.Id <= kMaxFormId;
}

// With ids from 1 to 24000 the numbers run from 8193 to 32192, which fits into 16 bits.
int16_t PaperNumber(const TForm& F) { return int16_t(kFirstFormNumber + F.Id); }

std::vector<TForm> Load() {
  std::vector<TForm> Out;
  QFile File(StorePath());
  // A store that does not exist yet is an ordinary case and gives an empty list.
  if (!File.open(QIODevice::ReadOnly) || File.size() > kMaxFile) return Out;
  const QJsonDocument Doc = QJsonDocument::fromJson(File.readAll());
  if (!Doc.isObject()) return Out;
  std::set<QString> Names;
  std::set<int> Ids;
  for (const QJsonValue& V : Doc.object().value(QStringLiteral("forms")).toArray()) {
    const QJsonObject O = V.toObject();
    // Gives -1 for a missing, non-numeric, negative, fractional or too large value, which IsValid
    // then rejects. The range is tested before the cast, because converting a double that does not
    // fit an int is undefined.
    auto Int = [&](const char* Key) {
      const QJsonValue J = O.value(QLatin1String(Key));
      const double D = J.toDouble(-1);
      return (J.isDouble() && D >= 0 && D <= kMaxSize && D == int(D)) ? int(D) : -1;
    };
    TForm F;
    F.Name = O.value(QStringLiteral("name")).toString();
    F.Width = Int("width");
    F.Height = Int("height");
    F.Left = Int("left");
    F.Top = Int("top");
    F.Right = Int("right");
    F.Bottom = Int("bottom");
    F.Id = Int("id");
    if (!IsValid(F) || Names.count(F.Name) || Ids.count(F.Id)) continue;  // bad entries are dropped
    Names.insert(F.Name);
    Ids.insert(F.Id);
    Out.push_back(std::move(F));
  }
  return Out;
}

bool Save(const std::vector<TForm>& Forms) {
  QJsonArray A;
  for (const TForm& F : Forms) {
    // Returns before the disk is touched, so one bad form leaves the stored list unchanged.
    if (!IsValid(F)) return false;
    A.append(QJsonObject{{QStringLiteral("name"), F.Name},
                         {QStringLiteral("width"), F.Width},
                         {QStringLiteral("height"), F.Height},
                         {QStringLiteral("left"), F.Left},
                         {QStringLiteral("top"), F.Top},
                         {QStringLiteral("right"), F.Right},
                         {QStringLiteral("bottom"), F.Bottom},
                         {QStringLiteral("id"), F.Id}});
  }
  const QString Path = StorePath();
  if (!QDir().mkpath(QFileInfo(Path).absolutePath())) return false;
  const QByteArray Bytes = QJsonDocument(QJsonObject{{QStringLiteral("forms"), A}}).toJson();
  try {
    WriteFileAtomically(Path, [&](QIODevice& D) { D.write(Bytes); });
  } catch (const Exception&) {
    return false;  // the old store stays as it was
  }
  return true;
}

}  // namespace vz::forms
