#include "platform/linux/window_shadow.h"

namespace vemtra::platform {
namespace {

// The shadow's darkness where it meets the content.
constexpr double kShadowAlpha = 0.4;

// The shadow fades with the square of the distance from the content.
void add_fade_stops(cairo_pattern_t* pattern) {
  constexpr int kStops = 6;
  for (int i = 0; i <= kStops; ++i) {
    const double t = static_cast<double>(i) / kStops;
    cairo_pattern_add_color_stop_rgba(pattern, t, 0, 0, 0, kShadowAlpha * (1 - t) * (1 - t));
  }
}

void fill_with(cairo_t* cr, cairo_pattern_t* pattern, double x, double y, double width,
               double height) {
  add_fade_stops(pattern);
  cairo_set_source(cr, pattern);
  cairo_rectangle(cr, x, y, width, height);
  cairo_fill(cr);
  cairo_pattern_destroy(pattern);
}

// The shadow of the content box (m, m)-(width - m, height - m): linear fades
// along the four sides, round ones at the corners.
void paint_shadow(cairo_t* cr, int width, int height, int m) {
  const double x0 = m, y0 = m, x1 = width - m, y1 = height - m;
  const double inner_width = x1 - x0, inner_height = y1 - y0;
  fill_with(cr, cairo_pattern_create_linear(0, y0, 0, 0), x0, 0, inner_width, m);
  fill_with(cr, cairo_pattern_create_linear(0, y1, 0, height), x0, y1, inner_width, m);
  fill_with(cr, cairo_pattern_create_linear(x0, 0, 0, 0), 0, y0, m, inner_height);
  fill_with(cr, cairo_pattern_create_linear(x1, 0, width, 0), x1, y0, m, inner_height);
  fill_with(cr, cairo_pattern_create_radial(x0, y0, 0, x0, y0, m), 0, 0, m, m);
  fill_with(cr, cairo_pattern_create_radial(x1, y0, 0, x1, y0, m), x1, 0, m, m);
  fill_with(cr, cairo_pattern_create_radial(x0, y1, 0, x0, y1, m), 0, y1, m, m);
  fill_with(cr, cairo_pattern_create_radial(x1, y1, 0, x1, y1, m), x1, y1, m, m);
}

}  // namespace

WindowShadow::WindowShadow(GtkWindow* window, GtkWidget* content, std::uint32_t background_rgb,
                           bool wanted)
    : window_(window), content_(content), background_rgb_(background_rgb) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
  if (!wanted || rgba == nullptr || !gdk_screen_is_composited(screen)) return;
  possible_ = true;
  gtk_widget_set_visual(GTK_WIDGET(window_), rgba);
  // Before GTK's own drawing, which then only adds the content.
  g_signal_connect(window_, "draw", G_CALLBACK(on_draw), this);
  // The shape and the extents follow the window's size, and GTK drops the
  // extents a realized window had.
  g_signal_connect_swapped(window_, "size-allocate",
                           G_CALLBACK(+[](WindowShadow* self) { self->apply_to_window(); }), this);
  g_signal_connect_swapped(window_, "realize",
                           G_CALLBACK(+[](WindowShadow* self) { self->apply_to_window(); }), this);
}

WindowShadow::~WindowShadow() {
  if (possible_) g_signal_handlers_disconnect_by_data(window_, this);
}

void WindowShadow::set_margin(int margin) {
  if (margin == margin_) return;
  margin_ = margin;
  gtk_widget_set_margin_start(content_, margin);
  gtk_widget_set_margin_end(content_, margin);
  gtk_widget_set_margin_top(content_, margin);
  gtk_widget_set_margin_bottom(content_, margin);
  apply_to_window();
  gtk_widget_queue_draw(GTK_WIDGET(window_));
}

void WindowShadow::apply_to_window() {
  if (!possible_) return;
  const int m = margin_;
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) {
    gdk_window_set_shadow_width(gdk, m, m, m, m);
  }
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(window_)) - 2 * m;
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(window_)) - 2 * m;
  // Before its first real size a window is a pixel wide.
  if (m == 0 || width <= 0 || height <= 0) {
    gtk_widget_input_shape_combine_region(GTK_WIDGET(window_), nullptr);
    return;
  }
  const cairo_rectangle_int_t content{m, m, width, height};
  cairo_region_t* region = cairo_region_create_rectangle(&content);
  gtk_widget_input_shape_combine_region(GTK_WIDGET(window_), region);
  cairo_region_destroy(region);
}

// Clears the whole window to transparent, draws the shadow in the margin and
// the background behind the content (seen until the page first draws).
gboolean WindowShadow::on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const auto* self = static_cast<const WindowShadow*>(data);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  const int m = self->margin_;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  if (m > 0) paint_shadow(cr, width, height, m);
  const std::uint32_t rgb = self->background_rgb_;
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
                       (rgb & 0xff) / 255.0);
  cairo_rectangle(cr, m, m, width - 2 * m, height - 2 * m);
  cairo_fill(cr);
  cairo_restore(cr);
  return FALSE;
}

}  // namespace vemtra::platform
