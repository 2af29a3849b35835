// Layer-internal: the classes that the real CoCreateInstance makes.
#pragma once
#include "platform/system/DShowCom.h"

HRESULT PlatformCreateFilterGraph(REFIID iid, void** object);
HRESULT PlatformCreateMultiMediaStream(REFIID iid, void** object);
