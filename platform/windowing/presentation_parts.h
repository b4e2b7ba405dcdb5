// The presentation layer's parts that the drivers build their backends on: the backend interface
// and the buffers, pixel formats, pacers and late start it shares between window systems. The
// window layer names them here once.
#pragma once

#include "encoded_frame.h"
#include "frame_done_pacer.h"
#include "frame_pacer.h"
#include "late_start.h"
#include "link_pacer.h"
#include "pixel_format.h"
#include "present_backend.h"
#include "shm_buffers.h"

namespace windowing {

using present::Buffer;
using present::DamageHistory;
using present::EncodedFrame;
using present::FrameDonePacer;
using present::FrameEvent;
using present::FrameListener;
using present::FramePacer;
using present::imageStride;
using present::isNativeXrgb;
using present::LateStart;
using present::LinkPacer;
using present::millisecondsUntil;
using present::monotonicNanoseconds;
using present::PacerTiming;
using present::PixelEncoder;
using present::PixelTarget;
using present::PresentBackend;
using present::PresentMode;
using present::Rect;
using present::RectList;
using present::refreshPeriodAt;
using present::Rest;
using present::SharedPixels;
using present::ShmBufferPool;
using present::Size;
using present::VisualMasks;
using present::waitAndHold;
using present::WindowContents;

}  // namespace windowing
