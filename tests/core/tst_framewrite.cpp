#include <QTest>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "core/framewrite.h"

namespace {

using Offsets = std::vector<std::size_t>;

// A buffer of whole pages, each page one block of the frame writes: the
// pages that must stay unwritten are made read-only, so a write to one of
// them ends the test with a fault.
class PagedBuffer {
 public:
  explicit PagedBuffer(std::size_t bytes)
      : pages_(bytes / kFrameWriteBlock + 1), size_(pages_ * kFrameWriteBlock) {
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
  }
  ~PagedBuffer() {
    if (data_) munmap(data_, size_);
  }
  unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Makes every page but those in `writable` read-only (true when the
  // system did).
  bool protectAllBut(const std::set<std::size_t>& writable) {
    for (std::size_t page = 0; page < pages_; ++page) {
      if (writable.count(page)) continue;
      if (mprotect(data_ + page * kFrameWriteBlock, kFrameWriteBlock, PROT_READ) != 0) return false;
    }
    return true;
  }
  bool unprotect() { return mprotect(data_, size_, PROT_READ | PROT_WRITE) == 0; }

 private:
  std::size_t pages_;
  std::size_t size_;
  unsigned char* data_ = nullptr;
};

std::set<std::size_t> PagesOf(const Offsets& offsets) {
  std::set<std::size_t> pages;
  for (std::size_t o : offsets) pages.insert(o / kFrameWriteBlock);
  return pages;
}

// Fills buffer with a pattern and returns its first n bytes with the
// changed ones flipped: the source to copy into it.
std::vector<unsigned char> PatternWithChanges(PagedBuffer& buffer, std::size_t n,
                                              const Offsets& changed) {
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer.data()[i] = (unsigned char)(i * 7 + 3);
  std::vector<unsigned char> src(buffer.data(), buffer.data() + n);
  for (std::size_t o : changed) src[o] = (unsigned char)(src[o] ^ 0x5a);
  return src;
}

void AddRows() {
  QTest::addColumn<qulonglong>("bytes");
  QTest::addColumn<Offsets>("changed");  // bytes that differ from the buffer's content
  const std::size_t frame =
      1120 * 840;  // the benchmark's working image, not a whole number of blocks
  Offsets everyBlock;
  for (std::size_t o = 100; o < frame; o += kFrameWriteBlock) everyBlock.push_back(o);
  QTest::newRow("frame, nothing changed") << qulonglong(frame) << Offsets{};
  QTest::newRow("frame, first byte") << qulonglong(frame) << Offsets{0};
  QTest::newRow("frame, last byte") << qulonglong(frame) << Offsets{frame - 1};
  QTest::newRow("frame, a byte each side of a block edge")
      << qulonglong(frame) << Offsets{5 * kFrameWriteBlock - 1, 5 * kFrameWriteBlock};
  QTest::newRow("frame, every block") << qulonglong(frame) << everyBlock;
  QTest::newRow("three blocks and a short one, its last byte")
      << qulonglong(3 * kFrameWriteBlock + 17) << Offsets{3 * kFrameWriteBlock + 16};
  QTest::newRow("less than a block") << qulonglong(100) << Offsets{50};
  QTest::newRow("nothing") << qulonglong(0) << Offsets{};
}

}  // namespace

Q_DECLARE_METATYPE(Offsets)

// Whole-frame copies and clears that write only the blocks that change: the
// same bytes as memcpy / memset, no write to a block that holds them already,
// nothing written past the end.
class TestFrameWrite : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    if (sysconf(_SC_PAGESIZE) != long(kFrameWriteBlock))
      QSKIP("the page size is not the block size: unchanged blocks cannot be write-protected");
  }

  void copyWritesOnlyChangedBlocks_data() { AddRows(); }
  void copyWritesOnlyChangedBlocks() {
    QFETCH(qulonglong, bytes);
    QFETCH(Offsets, changed);
    const std::size_t n = std::size_t(bytes);
    PagedBuffer dst(n);
    QVERIFY(dst.data());
    const std::vector<unsigned char> src = PatternWithChanges(dst, n, changed);
    const std::vector<unsigned char> beyond(dst.data() + n, dst.data() + dst.size());
    QVERIFY(dst.protectAllBut(PagesOf(changed)));
    CopyChangedBlocks(dst.data(), src.data(), n);
    QVERIFY(dst.unprotect());
    QVERIFY(std::memcmp(dst.data(), src.data(), n) == 0);
    QVERIFY(std::memcmp(dst.data() + n, beyond.data(), beyond.size()) == 0);
  }

  void clearWritesOnlyNonZeroBlocks_data() { AddRows(); }
  void clearWritesOnlyNonZeroBlocks() {
    QFETCH(qulonglong, bytes);
    QFETCH(Offsets, changed);
    const std::size_t n = std::size_t(bytes);
    PagedBuffer dst(n);
    QVERIFY(dst.data());
    // Zero but at the changed bytes, and non-zero past the end.
    std::memset(dst.data(), 0, n);
    for (std::size_t o : changed) dst.data()[o] = (unsigned char)(1 + o % 250);
    std::memset(dst.data() + n, 0x77, dst.size() - n);
    QVERIFY(dst.protectAllBut(PagesOf(changed)));
    ZeroNonZeroBlocks(dst.data(), n);
    QVERIFY(dst.unprotect());
    for (std::size_t i = 0; i < n; ++i)
      if (dst.data()[i] != 0) QFAIL(qPrintable(QStringLiteral("byte %1 not cleared").arg(i)));
    for (std::size_t i = n; i < dst.size(); ++i)
      if (dst.data()[i] != 0x77)
        QFAIL(qPrintable(QStringLiteral("byte %1 past the end written").arg(i)));
  }

  // Both at once: the streamed destination gets every byte, the follower
  // only its changed blocks (the others are write-protected), neither is
  // written past its end.
  void streamAndFollowerInOnePass_data() { AddRows(); }
  void streamAndFollowerInOnePass() {
    QFETCH(qulonglong, bytes);
    QFETCH(Offsets, changed);
    const std::size_t n = std::size_t(bytes);
    PagedBuffer follower(n);
    QVERIFY(follower.data());
    const std::vector<unsigned char> src = PatternWithChanges(follower, n, changed);
    const std::vector<unsigned char> beyond(follower.data() + n, follower.data() + follower.size());
    std::vector<unsigned char> dst(n + 1, 0xa5);
    QVERIFY(follower.protectAllBut(PagesOf(changed)));
    StreamCopyAndCopyChanged(dst.data(), follower.data(), src.data(), n);
    QVERIFY(follower.unprotect());
    QVERIFY(std::memcmp(dst.data(), src.data(), n) == 0);
    QCOMPARE(int(dst[n]), 0xa5);
    QVERIFY(std::memcmp(follower.data(), src.data(), n) == 0);
    QVERIFY(std::memcmp(follower.data() + n, beyond.data(), beyond.size()) == 0);
  }

  // The streamed copy: memcpy's bytes at any alignment of either buffer and
  // any length (the 64-byte steps, the head up to dst's 16-byte boundary and
  // the tail), and nothing written before or after dst's n bytes.
  void streamCopyIsMemcpy_data() {
    QTest::addColumn<int>("dstOffset");
    QTest::addColumn<int>("srcOffset");
    QTest::addColumn<qulonglong>("bytes");
    QTest::newRow("frame, both aligned") << 0 << 0 << qulonglong(1120 * 840);
    QTest::newRow("frame, dst off by 5, src by 11") << 5 << 11 << qulonglong(1120 * 840);
    QTest::newRow("frame, src off by 1") << 0 << 1 << qulonglong(1120 * 840 + 3);
    QTest::newRow("one step and a byte, dst off by 15") << 15 << 0 << qulonglong(65);
    QTest::newRow("shorter than the head") << 3 << 7 << qulonglong(9);
    QTest::newRow("a single byte") << 1 << 2 << qulonglong(1);
    QTest::newRow("nothing") << 4 << 4 << qulonglong(0);
  }
  void streamCopyIsMemcpy() {
    QFETCH(int, dstOffset);
    QFETCH(int, srcOffset);
    QFETCH(qulonglong, bytes);
    const std::size_t n = std::size_t(bytes);
    constexpr std::size_t kGuard = 64;
    // 64-byte aligned starts, so that the offsets are the alignments.
    std::vector<unsigned char> srcStore(n + 2 * kGuard + 64), dstStore(n + 2 * kGuard + 64);
    const auto aligned = [](std::vector<unsigned char>& v) {
      const auto at = reinterpret_cast<std::uintptr_t>(v.data());
      return v.data() + (64 - at % 64) % 64;
    };
    unsigned char* src = aligned(srcStore) + kGuard + srcOffset;
    unsigned char* dst = aligned(dstStore) + kGuard + dstOffset;
    for (std::size_t i = 0; i < n; ++i) src[i] = (unsigned char)(i * 13 + 1);
    std::memset(dst - kGuard, 0xa5, n + 2 * kGuard);
    StreamCopy(dst, src, n);
    QVERIFY(std::memcmp(dst, src, n) == 0);
    for (std::size_t i = 1; i <= kGuard; ++i) {
      QCOMPARE(int(dst[-std::ptrdiff_t(i)]), 0xa5);
      QCOMPARE(int(dst[n + i - 1]), 0xa5);
    }
  }
};

QTEST_GUILESS_MAIN(TestFrameWrite)
#include "tst_framewrite.moc"
