// draw_icon: draws the program icon (a green "v" on a near-black rounded
// square) as PNG files of 16, 24, 32, 48, 64 and 256 pixels into a folder:
// icon-<size>.png.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Four quarter arcs run clockwise from the top right. cairo_arc joins each arc to the previous
// point with a straight line, which draws three sides, and close_path adds the top edge.
void rounded_square(cairo_t* cr, double size, double radius) {
  const double r = radius;
  // Without a new sub-path, the first arc would be joined by a line to any earlier current point.
  cairo_new_sub_path(cr);
  cairo_arc(cr, size - r, r, r, -M_PI / 2, 0);
  cairo_arc(cr, size - r, size - r, r, 0, M_PI / 2);
  cairo_arc(cr, r, size - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

bool draw(int size, const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  const double s = size;

  // The corner radius is 22% of the side, for example 7.04 pixels at 32.
  rounded_square(cr, s, s * 0.22);
  cairo_set_source_rgb(cr, 0x09 / 255.0, 0x09 / 255.0, 0x0b / 255.0);
  // fill_preserve keeps the path, so the border stroke follows the same outline.
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0x3f / 255.0, 0x3f / 255.0, 0x46 / 255.0);
  // The border is at least one pixel: at 16, s / 32 is 0.5, so 1.0 is used; at 256 it is 8.
  cairo_set_line_width(cr, std::max(1.0, s / 32));
  cairo_stroke(cr);

  cairo_set_source_rgb(cr, 0x22 / 255.0, 0xc5 / 255.0, 0x5e / 255.0);
  cairo_set_line_width(cr, s * 0.13);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, s * 0.28, s * 0.32);
  cairo_line_to(cr, s * 0.50, s * 0.70);
  cairo_line_to(cr, s * 0.72, s * 0.32);
  cairo_stroke(cr);

  // The result is taken before freeing, so a failed write still frees the context and the surface
  // before returning false.
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_icon <folder>\n");
    return 2;
  }
  // The first size that cannot be written stops the tool with status 1, and the files already
  // written stay.
  for (int size : {16, 24, 32, 48, 64, 256}) {
    const std::string path = std::string(argv[1]) + "/icon-" + std::to_string(size) + ".png";
    if (!draw(size, path)) {
      std::fprintf(stderr, "draw_icon: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
