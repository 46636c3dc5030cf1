#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>

namespace portiva
{

// The windows and the printed lists were laid out in twips and inches for the original's
// dialog and print faces. Free faces with the same metrics make those widths hold their texts.
inline constexpr const char *DialogFaceFamily = "Tahoma";
inline constexpr int DialogFacePointSize = 8;

// Where the metric-compatible faces are looked for when the system has none of that name
// (Debian's fonts-wine); PORTIVA_FACES_DIR overrides it.
QString metricFacesDir();

// A scalable face's file as the windows draw it: the original's dialogs set a line as high as
// the face's Windows ascent and descent, which hold every letter with its marks, and drew the
// letters from their outlines. The free faces carry bitmap strikes for 8 to 16 pixels per em
// whose own ascent stops two pixels under a capital's marks ("Ä", "Å", "É"), and a flag that
// has the line measured by the shorter typographic ascent; either way a label one line high
// cuts the marks off, and a page hung from the typographic ascent puts them on the line above.
// The strikes are dropped and the flag cleared; widths stay as they were.
QByteArray drawnAsTheOriginal(QByteArray face);

// Adds the metric-compatible faces as application fonts for each family the system lacks.
// Safe to call more than once; needs a QGuiApplication. Returns false when a face the
// program asks for is neither on the system nor in the folder.
bool ensureMetricFaces();

// The windows' face: the dialog family at its point size.
QFont dialogFont();

// Makes the dialog face the application's font, after adding the metric-compatible faces;
// a system without the face keeps its own font. Returns whether the face was there.
bool useDialogFont();

} // namespace portiva
