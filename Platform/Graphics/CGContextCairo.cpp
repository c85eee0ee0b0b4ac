#include "Platform/Graphics/Header/CGContextCairo.h"

#include "Platform/Graphics/ContextImpl.h"

CGContextRef CGContextCreateWithCairoSurface(cairo_surface_t* surface, CGAffineTransform base) {
  if (surface == nullptr || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  const cairo_format_t f = cairo_image_surface_get_format(surface);
  if (f != CAIRO_FORMAT_ARGB32 && f != CAIRO_FORMAT_RGB24) return nullptr;
  // The context destroys its reference when it goes.
  auto impl = std::make_unique<graphics::ContextImpl>(cairo_surface_reference(surface), base, nullptr);
  auto c = CGContext::alloc();
  c->setImpl(std::move(impl));
  return c;
}

cairo_t* CGContextGetCairo(const CGContextRef& c) {
  auto* i = graphics::Impl(c);
  if (!i || !i->applyCTM()) return nullptr;
  return i->cr();
}

void CGContextCairoDidDraw(const CGContextRef& c) {
  if (auto* i = graphics::Impl(c)) {
    cairo_new_path(i->cr());
    i->identity();
    i->didDraw();
  }
}
