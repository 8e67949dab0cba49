// The GTK writer and the X11 source against each other on a real X server
// (run inside scripts/with-desktop-session). GTK serves what it owns from
// the main loop, so reads happen on another thread or process while this
// thread iterates the loop.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/clipboard.h"

namespace vemtra::platform {
namespace {

class ClipboardX11Test : public ::testing::Test {
 protected:
  // gtk_init_check fails when no display is reachable, and the assertion then stops the whole
  // suite.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  // Runs `work` on another thread while the main loop serves the clipboard.
  template <typename T>
  static T while_serving(std::function<T()> work) {
    // The calling thread blocks in g_main_context_iteration so that GTK can answer selection
    // requests while work reads on the async thread.
    std::atomic<bool> done = false;
    std::future<T> result = std::async(std::launch::async, [&] {
      T value = work();
      done = true;
      // Waking the context makes the blocking iteration return, so the loop re-checks done instead
      // of waiting for an unrelated event.
      g_main_context_wakeup(nullptr);
      return value;
    });
    while (!done) g_main_context_iteration(nullptr, TRUE);
    // get also rethrows anything work threw.
    return result.get();
  }
};

TEST_F(ClipboardX11Test, WrittenTextIsReadBackAsAChange) {
  std::unique_ptr<ClipboardSource> source = make_clipboard_source();
  ASSERT_NE(source, nullptr);
  const std::uint32_t before = source->sequence_number();
  // The text mixes two- and four-byte UTF-8 sequences with a newline.
  const std::string text = "h\xC3\xA9llo \xF0\x9F\x98\x80 with\nlines";

  ASSERT_TRUE(make_clipboard_writer()->write_text(text).ok());
  auto [after, read, excluded] =
      while_serving<std::tuple<std::uint32_t, std::optional<std::string>, bool>>([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return std::make_tuple(source->sequence_number(), source->read_text(),
                               source->offers_excluded_content());
      });
  // The sequence number must move away from the value taken before the write and must not be zero.
  EXPECT_NE(after, before);
  EXPECT_NE(after, 0u);
  EXPECT_EQ(read, text);
  EXPECT_FALSE(excluded);
}

TEST_F(ClipboardX11Test, WrittenImageIsServedAsPng) {
  // Two pixels of four bytes each: opaque red (255,0,0,255), then blue with alpha 128
  // (0,0,255,128).
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 0, 255, 128};  // red, half blue
  ASSERT_TRUE(make_clipboard_writer()->write_image(2, 1, rgba).ok());

  const std::string png = while_serving<std::string>([] {
    std::string out;
    // xclip is a separate process, so its request for image/png reaches GTK over X while this
    // thread runs the loop.
    FILE* xclip = ::popen("xclip -selection clipboard -t image/png -o", "r");
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, xclip)) > 0) out.append(buffer, n);
    ::pclose(xclip);
    return out;
  });

  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()),
                                      png.size(), nullptr));
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);
  ASSERT_NE(decoded, nullptr);
  ASSERT_EQ(gdk_pixbuf_get_width(decoded), 2);
  // Four channels means the alpha channel survived the PNG round trip.
  ASSERT_EQ(gdk_pixbuf_get_n_channels(decoded), 4);
  const guchar* pixels = gdk_pixbuf_read_pixels(decoded);
  // The bytes are compared exactly, so the 128 alpha of the second pixel must come back unchanged.
  EXPECT_EQ(std::vector<std::uint8_t>(pixels, pixels + 8), rgba);
  g_object_unref(loader);

  std::unique_ptr<ClipboardSource> source = make_clipboard_source();
  EXPECT_EQ(while_serving<std::optional<std::string>>([&] { return source->read_text(); }),
            std::nullopt)
      << "a picture holds no text";
  // The writer also offers kOwnCopyType, which lets the source recognise the picture as its own
  // instead of reading it back.
  EXPECT_EQ(
      while_serving<ClipboardPicture::Kind>([&] { return source->read_picture(1 << 20).kind; }),
      ClipboardPicture::Kind::kOwn)
      << "our own picture is known as ours, not read back";
}

TEST_F(ClipboardX11Test, PictureOfAnotherProgramIsReadUpToTheLimit) {
  std::string png = "\x89PNG\r\n\x1a\n";
  // Bytes are i*7 truncated to a char; i = 0 and i = 256 give zero bytes, so a reader that stopped
  // at NUL would come up short of the 300000 bytes.
  for (int i = 0; png.size() < 300'000; ++i) png += static_cast<char>(i * 7);  // zeros included
  FILE* xclip = ::popen("xclip -selection clipboard -t image/png -i", "w");
  ASSERT_NE(xclip, nullptr);
  std::fwrite(png.data(), 1, png.size(), xclip);
  // xclip keeps owning the selection in the background after the writing process exits, so pclose
  // can succeed while the data is still being served.
  ASSERT_EQ(::pclose(xclip), 0);

  std::unique_ptr<ClipboardSource> source = make_clipboard_source();
  ClipboardPicture read;
  // The test polls at most 100 times, 50 ms apart (about 5 s in total), until the whole picture
  // has arrived.
  for (int tries = 0; tries < 100 && read.png != png; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // xclip owns it in the background
    read = source->read_picture(png.size());
  }
  EXPECT_EQ(read.kind, ClipboardPicture::Kind::kPng);
  EXPECT_EQ(read.png, png) << "exactly the limit is read whole";
  EXPECT_EQ(read.size, png.size());

  // A limit one byte below the size must give kTooLarge with an empty png, yet still report the
  // full size.
  const ClipboardPicture over = source->read_picture(png.size() - 1);
  EXPECT_EQ(over.kind, ClipboardPicture::Kind::kTooLarge);
  EXPECT_EQ(over.size, png.size()) << "drained to the end, so its size is known";
  EXPECT_TRUE(over.png.empty());
  EXPECT_EQ(source->read_picture(png.size()).png, png) << "the owner is still fine after that";
  EXPECT_EQ(source->read_text(), std::nullopt);
}

TEST_F(ClipboardX11Test, ImageSizeMustMatchItsPixels) {
  // Seven bytes cannot fill a 2×1 image, which needs 8; a 0×0 image is refused as well.
  const std::vector<std::uint8_t> rgba(7);
  std::unique_ptr<ClipboardWriter> writer = make_clipboard_writer();
  EXPECT_FALSE(writer->write_image(2, 1, rgba).ok());
  EXPECT_FALSE(writer->write_image(0, 0, {}).ok());
  // These dimensions give 2^60 pixels, which must be rejected rather than wrapping into a small
  // size.
  EXPECT_FALSE(writer->write_image(0x40000000, 0x40000000, rgba).ok()) << "no overflow";
}

}  // namespace
}  // namespace vemtra::platform
