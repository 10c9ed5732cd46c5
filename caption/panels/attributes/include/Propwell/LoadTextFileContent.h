#pragma once
// Reading the text of a caption's text file into the content list grid.
#include <QString>

namespace propwell {

// At most this many bytes of a text file become a caption's text.
inline constexpr int kTextFileMaxBytes = 2000;

// Reads the text of a regular file, at most its first 2,000 bytes, decoded as the operator's editor
// wrote it (UTF-16 with its mark, UTF-8 with or without its mark, else GBK); the mark is not part of
// the text and the cut never splits a character. Without keepLineBreaks every line break (CR LF, LF
// or CR alone) is removed, for the one-line cells of the grid. `length`, when not null, gets the
// number of the file's bytes the text stands for.
// False, with the text and length untouched and a log line, for a path that is not a regular file
// (missing, a folder, a pipe or a device) or a file that cannot be read. GUI thread or any other.
bool LoadTextFileContent(QString& text, const QString& path, int* length, bool keepLineBreaks);

}  // namespace propwell
