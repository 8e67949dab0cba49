#include "common/posix_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace vemtra {
namespace {

// A pipe holds far less than this, so the writer meets short writes and the
// reader short reads.
constexpr std::size_t kMoreThanAPipeHolds = 1 << 20;

TEST(PosixFile, WriteAllAndReadFullMoveEveryByteThroughAPipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  UniqueFd in(ends[0]);
  UniqueFd out(ends[1]);
  std::vector<std::uint8_t> sent(kMoreThanAPipeHolds);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint8_t> got(sent.size() + 1);
  ssize_t read = -2;
  std::thread reader([&] { read = read_full(in.get(), got.data(), got.size()); });
  EXPECT_EQ(write_all(out.get(), sent), 0);
  EXPECT_EQ(out.close(), 0);  // the reader then meets the end of the file
  reader.join();
  ASSERT_EQ(read, static_cast<ssize_t>(sent.size()));  // short only at the end
  got.resize(sent.size());
  EXPECT_EQ(got, sent);
}

TEST(PosixFile, PreadFullReadsAtAnOffsetWithoutMovingThePosition) {
  char name[] = "/tmp/vemtra-posix-file.XXXXXX";
  UniqueFd fd(::mkstemp(name));
  ASSERT_TRUE(fd.valid());
  ::unlink(name);
  const std::string text = "0123456789";
  ASSERT_EQ(write_all(fd.get(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}),
            0);
  ASSERT_EQ(::lseek(fd.get(), 2, SEEK_SET), 2);
  char buf[8] = {};
  EXPECT_EQ(pread_full(fd.get(), buf, 4, 5), 4);
  EXPECT_EQ(std::string(buf, 4), "5678");
  EXPECT_EQ(pread_full(fd.get(), buf, 8, 7), 3);  // short at the end
  EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 2);
}

TEST(PosixFile, FailuresAreErrnoValuesWithTheSystemsText) {
  UniqueFd none(::open("/nonexistent/vemtra", O_RDONLY | O_CLOEXEC));
  EXPECT_FALSE(none.valid());
  EXPECT_EQ(errno_text(ENOENT), "No such file or directory");
  EXPECT_EQ(write_all(-1, std::vector<std::uint8_t>{1}), EBADF);
  char byte = 0;
  EXPECT_EQ(read_full(-1, &byte, 1), -1);
  EXPECT_EQ(none.close(), 0);  // nothing to close is not a failure
}

TEST(PosixFile, AMovedDescriptorIsClosedOnceByItsLastOwner) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  UniqueFd keep(ends[0]);
  {
    UniqueFd first(ends[1]);
    UniqueFd second(std::move(first));
    // NOLINTNEXTLINE(bugprone-use-after-move): a moved-from UniqueFd is empty; this checks it.
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), ends[1]);
  }
  EXPECT_EQ(::fcntl(ends[1], F_GETFD), -1);  // closed when `second` went
}

TEST(PosixFile, HexIsLowerCaseTwoDigitsAByte) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(encode_hex(bytes), "000fa0ff");
  EXPECT_EQ(encode_hex({}), "");
}

}  // namespace
}  // namespace vemtra
