// The fs service on what only POSIX systems have: FIFOs, symbolic links any process may
// make, permission bits, and /dev/full. (Windows has none of them in a page's reach: the
// Windows file system's owner-only ACLs are checked by its adapter's tests.)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "fs_fixture.h"

namespace velumo::fs {
namespace {

// A granted file replaced by a FIFO (another local process can do it): every open fails at
// once with its reason instead of holding a file thread until someone writes to it. A
// helper stands in for that writer, so that without the fix the test ends (and fails)
// instead of hanging.
TEST_F(FsFixture, AFifoInPlaceOfAGrantedFileIsRefusedWithoutWaiting) {
  const std::string fifo = at("swapped.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  scope->grant(fifo);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    while (!done) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // succeeds once a reader waits
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  const std::string why = " with error: not a regular file (a FIFO, socket or device is not opened)";
  EXPECT_EQ(call("readFile", {{"path", fifo}}), error("failed to open file at path: " + fifo + why));
  EXPECT_EQ(call("readTextFile", {{"path", fifo}}), error("failed to open file at path: " + fifo + why));
  EXPECT_EQ(call("readTextFileLines", {{"path", fifo}}), error("failed to open file at path: " + fifo + why));
  EXPECT_EQ(call("openFile", {{"path", fifo}, {"options", {{"create", true}}}}),
            error("failed to open file at path: " + fifo + why));
  EXPECT_EQ(write(encode(fifo), "x"), error("failed to open file at path: " + fifo + why));
  EXPECT_EQ(call("exists", {{"path", fifo}}), std::make_pair(true, std::string("true")));
  done = true;
  writer.join();
}

// A full device fails the write with the system's text.
TEST_F(FsFixture, AWriteToAFullDeviceCarriesTheSystemsText) {
  scope->grant("/dev/full");
  EXPECT_EQ(write(encode("/dev/full"), "x"),
            error("failed to write bytes to file at path: /dev/full with error: No space left on device"));
}

// A file made new takes the "mode" option as its permission bits.
TEST_F(FsFixture, AFileMadeNewTakesTheModeAsItsPermissions) {
  scope->grant(at("new.bin"));
  EXPECT_EQ(write(encode(at("new.bin")), "x", R"({"createNew":true,"mode":384})"), kDone);
  struct stat st {};
  ASSERT_EQ(::stat(at("new.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A "mode" option gives permission bits only: a page never creates a setuid or setgid
// program, nor a sticky folder.
TEST_F(FsFixture, ModeOptionKeepsOnlyPermissionBits) {
  const mode_t old_umask = ::umask(022);
  struct Case {
    const char* what;
    std::function<std::pair<bool, std::string>(const std::string& path)> make;
    mode_t expected;
  };
  const std::vector<Case> cases = {
      {"writeBinaryFile setuid", [&](const std::string& p) { return write(encode(p), "x", R"({"mode":2541})"); }, 0755},
      {"writeBinaryFile setgid+sticky", [&](const std::string& p) { return write(encode(p), "x", R"({"mode":1535})"); }, 0755},
      {"writeBinaryFile all", [&](const std::string& p) { return write(encode(p), "x", R"({"mode":4095})"); }, 0755},
      {"openFile setuid+setgid",
       [&](const std::string& p) { return call("openFile", {{"path", p}, {"options", {{"create", true}, {"mode", 03700}}}}); }, 0700},
      {"mkdir sticky", [&](const std::string& p) { return call("mkdir", {{"path", p}, {"options", {{"mode", 01777}}}}); }, 0755},
      {"mkdir recursive setgid",
       [&](const std::string& p) { return call("mkdir", {{"path", p}, {"options", {{"mode", 02750}, {"recursive", true}}}}); }, 0750},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = at("moded-" + std::to_string(n++));
    scope->grant(path);
    const auto result = c.make(path);
    EXPECT_TRUE(result.first) << c.what << ": " << result.second;
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << c.what;
    EXPECT_EQ(st.st_mode & 07777, c.expected) << c.what;
  }
  ::umask(old_umask);
}

// Another local process swaps the granted file for a link to a file outside the scope,
// over and over, while the page writes, opens and reads it: no write lands outside, no
// read returns the outside file, and the writes that are not refused reach the granted
// file.
TEST_F(FsFixture, ALinkSwappedInAfterTheScopeTestIsNotFollowed) {
  stdfs::create_directory(at("shared"));
  stdfs::create_directory(at("home"));
  const std::string granted = at("shared/pic.png");
  const std::string outside = at("home/secret.txt");
  const std::string folder = at("shared/folder");
  std::ofstream(outside) << "secret";
  std::ofstream(granted) << "start";
  scope->grant(granted);
  scope->grant(folder);
  scope->grant(folder + "/made");
  stdfs::create_directory(folder);

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // Renames are atomic: the name is always either the file or the link.
    const std::string link = at("shared/.link"), file = at("shared/.file"), dir_link = at("shared/.dirlink"),
                      real_dir = at("shared/.dir");
    for (std::uint64_t i = 0; !stop; ++i) {
      ::symlink(outside.c_str(), link.c_str());
      ::rename(link.c_str(), granted.c_str());
      std::ofstream(file) << "file";
      ::rename(file.c_str(), granted.c_str());
      // The granted folder, swapped for a link to the home folder.
      ::symlink(at("home").c_str(), dir_link.c_str());
      ::rename(folder.c_str(), real_dir.c_str());
      ::rename(dir_link.c_str(), folder.c_str());
      ::unlink(folder.c_str());
      ::rename(real_dir.c_str(), folder.c_str());
    }
  });
  int written = 0, refused = 0;
  for (int i = 0; i < 3000; ++i) {
    const auto w = write(encode(granted), "PAGE");
    (w.first ? written : refused) += 1;
    if (!w.first) {
      EXPECT_TRUE(w.second == "forbidden path: " + granted ||
                  w.second.starts_with("failed to open file at path: " + granted + " with error: "))
          << w.second;
    }
    auto opened = call("openFile", {{"path", granted}, {"options", {{"append", true}}}});
    if (opened.first) {
      EXPECT_EQ(call("writeFile", {{"rid", json::parse(opened.second)}, {"data", {33}}}).first, true);
    }
    const auto r = call("readTextFile", {{"path", granted}});
    EXPECT_NE(r.second, R"("secret")");
    call("mkdir", {{"path", folder + "/made"}, {"options", {{"recursive", true}}}});
    const auto listing = call("readDir", {{"path", folder}});
    EXPECT_EQ(listing.second.find("secret.txt"), std::string::npos) << listing.second;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(read_file(outside), "secret");
  EXPECT_FALSE(stdfs::exists(at("home/made")));
  EXPECT_GT(written, 0);
  std::cout << written << " of 3000 writes done, " << refused << " refused while the link was in place\n";
}

}  // namespace
}  // namespace velumo::fs
