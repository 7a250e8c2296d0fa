// WebView2.h includes "EventToken.h"; mingw-w64 names it eventtoken.h (and Linux file names
// are case-sensitive).
#pragma once
#include <eventtoken.h>
