#pragma once
// The demo program's start, and the two outputs of its headless mode.
//
//   vzdemo                                 the main window, until it is closed
//   vzdemo --export FILE.pdf               the sample page written as PDF
//   vzdemo --export FILE.pdf --pdfa 2u     the same as PDF/A-2u (1b, 2b, 2u)
//   vzdemo --screenshot FILE.png           the main window with the sample page
//
// The two headless options go together in one run. Without a display (no
// DISPLAY or WAYLAND_DISPLAY) they run on Qt's offscreen platform.

#include <QString>

class QWidget;

namespace vz {

class TCustomvzPrev;

// The program: returns its exit code (0 done, 1 failed, 2 bad arguments).
int DemoMain(int argc, char** argv);

// Writes every page of Prev's document to a PDF file by replaying its page
// pictures, each page at its picture's physical size. The file appears only
// when it is complete. False with a message in Error on failure.
bool ExportPagesToPdf(TCustomvzPrev* Prev, const QString& FileName, QString* Error = nullptr);

// Renders a window (with its children) into a PNG file; written whole or not at all.
bool SaveWindowShot(QWidget* Window, const QString& FileName, QString* Error = nullptr);

}  // namespace vz
