#pragma once
// Installation and folder lookups shared by both programs.
#include <QString>

// A string value ("FileVersion", ...) of a program file's version resource; "" when it has none.
QString GetFileVersionValue(const QString& fileName, const QString& valueName);
