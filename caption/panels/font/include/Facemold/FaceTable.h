#pragma once
// The faces a designer may pick: the Windows face names of the caption face table (the table that
// maps them to installed fonts, fonts/Typeplan.conf), so that every face offered is one the captions
// draw with a font that has its characters.
#include <QString>
#include <QStringList>

namespace facemold {

// The face names a face table names, in their order, each once. Empty for a table that is not a
// well-formed face table.
QStringList FacesOfTable(const QString& tableText);

// The faces of the run: the table beside the program (fonts/Typeplan.conf, which a station may edit)
// when it is readable and names faces, else the table the library was built with.
QStringList LoadFaceNames(const QString& programFolder);

}  // namespace facemold
