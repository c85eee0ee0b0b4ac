// For the kits above (the view renderer) that draw what Core Graphics has
// no call for: a context over their own Cairo image surface, and the Cairo
// context behind a CGContext.
#pragma once

#include <cairo.h>

#include "Platform/Graphics/Header/CGContext.h"

// A context drawing into an ARGB32 or RGB24 image surface (referenced, not
// taken) whose user space is `base` (user units to the surface's pixels,
// y down): the identity for pixels, a scale for points. Nil for another
// kind of surface.
CGContextRef CGContextCreateWithCairoSurface(cairo_surface_t* surface, CGAffineTransform base);

// The context's Cairo context with its transform applied (user space as
// the CG calls see it); nil for a nil context or a singular transform. The
// clip is shared; state changed through Cairo must be restored by the
// caller, who calls CGContextCairoDidDraw after drawing.
cairo_t* CGContextGetCairo(const CGContextRef& c);
void CGContextCairoDidDraw(const CGContextRef& c);
