// The WebView2 SDK's header includes <EventToken.h>; MinGW-w64 ships the
// same header in lower case, which a case-sensitive file system tells apart.
#pragma once
#include <eventtoken.h>
