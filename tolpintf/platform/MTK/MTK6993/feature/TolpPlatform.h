// SPDX-License-Identifier: Apache-2.0
// The plug-in's entry object. The host-facing declaration lives in the host
// interface; this header adds the components it owns.
#pragma once

#include "PlatformDependency.h"
#include "TolpIntf.h"
#include "TolpPostProc.h"
#include "TolpRtParams.h"
#include "TolpStaticMetadata.h"
#include "TolpStdExif.h"
