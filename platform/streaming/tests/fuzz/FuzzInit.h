#pragma once
// The start of the stream fuzz targets: an application object, the fixture
// classes registered, and the seeds written when they are asked for.

#include "../Fixture.h"
#include "support/FuzzSeeds.h"

#include <QCoreApplication>

namespace vzfix {

inline void InitStreamFuzz(int* argc, char*** argv, void (*WriteSeeds)(const QString& Dir)) {
  static QCoreApplication* App = new QCoreApplication(*argc, *argv);
  (void)App;
  RegisterFixtures();
  vz::fuzz::WriteSeedsWhenAsked(WriteSeeds);
}

}  // namespace vzfix
