#pragma once

// The link factory of the system's own serial devices, for the composition
// roots: the Win32 port on Windows, termios everywhere else.

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "serial/Win32Link.h"
#else
#include "serial/TermiosLink.h"
#endif

namespace tarvio {

#ifdef Q_OS_WIN
using SystemLinkFactory = Win32LinkFactory;
#else
using SystemLinkFactory = TermiosLinkFactory;
#endif

}  // namespace tarvio
