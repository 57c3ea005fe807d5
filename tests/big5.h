#pragma once
#include <QString>

// True when every character of the text has a Big5 code, so the text can be
// shown by a Big5 (code page 950) program and stored in its constants.
bool encodesInBig5(const QString &text);
