#pragma once

// QScintilla's headers use Qt's "signals" and "slots" keywords, which this program switches off
// (QT_NO_KEYWORDS); they are defined for these headers alone.

#define signals Q_SIGNALS
#define slots Q_SLOTS
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qsciscintilla.h>
#undef signals
#undef slots
