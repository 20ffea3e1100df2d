#pragma once
// Pieces shared by the sources that place text in the preview component:
// a derived font selected for one call, and the paragraph walk of flowed
// text (line fitting, the kinsoku steps and the re-spreading of a line),
// which the horizontal and the vertical flow draw each in their own way.
#include "graphics/Canvas.h"
#include "preview/TextUtils.h"
#include "core/StringList.h"

#include <QString>
#include <functional>
#include <vector>

namespace vz::detail {

// Selects a font derived from the canvas font for the life of the object and
// puts the canvas font back afterwards, whatever happens in between. Change
// edits the canvas font's description.
class TDerivedFont {
public:
  TDerivedFont(TCanvas* C, const std::function<void(TLogFont&)>& Change);
  // Width: average character width in logical units (0: the face's own);
  // Escapement: tenths of a degree, counter-clockwise; Face: the face name
  // to use (empty: the canvas font's).
  TDerivedFont(TCanvas* C, int Width, int Escapement, const QString& Face = QString());
  ~TDerivedFont() { Restore(); }
  TDerivedFont(const TDerivedFont&) = delete;
  TDerivedFont& operator=(const TDerivedFont&) = delete;

private:
  void Restore() noexcept;
  TCanvas* FCanvas;
  TFont FSaved;
};

// The vertical-writing form of a face name: "@" before it, cut to fit the
// face field of a font description (31 code units with the "@").
QString VerticalFace(const QString& Face);

// A paragraph as the flow lays it out: one character per position, and for
// the positions that stand for more (a run of half-width digits set upright
// as one square in vertical text) the text they stand for.
struct TFlowText {
  QString Chars;
  std::vector<QString> Runs;  // empty, or one per position: "" for a character that is itself

  bool IsRun(int I) const { return !Runs.empty() && !Runs[size_t(I)].isEmpty(); }
  TFlowText Mid(int From, int N = -1) const;
  TFlowText operator+(const TFlowText& O) const;
  // The text the positions stand for.
  QString Text() const;
};

// How one flow lays out and draws its lines. A line is a row of the
// horizontal flow, a column of the vertical one.
struct TFlowSteps {
  // Whether line Line (from 0) no longer fits.
  std::function<bool(int Line)> Full;
  // The paragraph as it is laid out (null: as it is).
  std::function<TFlowText(const QString& Paragraph)> Prepare;
  // FitLineAt on the characters of S from Pos; First: the paragraph's first line.
  std::function<int(const QString& S, int Pos, bool First, TDXArray& Dx, int& Offset,
                    int& Consumed)>
      Fit;
  // The extent of characters that move to or hang from a line.
  std::function<int(const QString& Chars)> Width;
  // Draws line Line: its characters (its own ones, then those it hangs) with
  // their advances, shifted by Offset along the line; First as for Fit.
  std::function<void(int Line, const TFlowText& Text, const TDXArray& Dx, int Offset, bool First)>
      Draw;
};

// Flows the paragraphs of SL as StringListOut does, with the kinsoku steps
// PushOut and Hang (the component's) and at most KinsokuCnt characters a
// step. Consumes SL; returns the number of lines used.
using TPushOut = std::function<void(const QString& S, int& Count, QString& Moved)>;
using THang = std::function<void(const QString& Rest, int& Count, QString& Hung)>;
int FlowParagraphs(TStringList& SL, int KinsokuCnt, const TFlowSteps& Steps,
                   const TPushOut& PushOut, const THang& Hang);

// One piece of a text with readings: a base with its reading, or text of
// its own (Reading empty).
struct TRubySegment {
  QString Base, Reading;
};
// Splits a text marked as TextOutRuby reads it into its pieces.
std::vector<TRubySegment> ParseRuby(const QString& Text);

}  // namespace vz::detail
