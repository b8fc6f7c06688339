// The stripe pipeline on its own: order of commits, and running out of memory on any thread.
#include "sim/stripe_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

namespace {

TEST(StripePipeline, RunsOutOfMemoryOnAnyStepWithoutEndingTheProcess) {
  enum class Where { Nowhere, Fill, Work, Commit };
  struct Case {
    Where Throws;
    int Threads;
    StripeResult Expected;
  };
  const Case cases[] = {
      {Where::Nowhere, 3, StripeResult::Done},       {Where::Fill, 3, StripeResult::OutOfMemory},
      {Where::Work, 1, StripeResult::OutOfMemory},   {Where::Work, 4, StripeResult::OutOfMemory},
      {Where::Commit, 2, StripeResult::OutOfMemory},
  };
  for (const Case& c : cases) {
    std::vector<int> committed;
    std::atomic<int> worked{0};
    StripeWork work;
    work.Height = 40;
    work.StripeRows = 3;
    work.Threads = c.Threads;
    // Each step fails on the fifth stripe.
    work.Fill = [&](Stripe* s, std::string*) {
      if (c.Throws == Where::Fill && s->FirstRow == 12) throw std::bad_alloc();
      return true;
    };
    work.Work = [&](Stripe* s) {
      if (c.Throws == Where::Work && s->FirstRow == 12) throw std::bad_alloc();
      ++worked;
    };
    work.Commit = [&](Stripe* s, std::string*) {
      if (c.Throws == Where::Commit && s->FirstRow == 12) throw std::bad_alloc();
      committed.push_back(s->FirstRow);
      return true;
    };
    std::string error;
    const StripeResult result = RunStripes(work, &error);
    EXPECT_EQ(c.Expected, result) << static_cast<int>(c.Throws);
    if (c.Expected == StripeResult::Done) {
      EXPECT_EQ(14u, committed.size());
      for (size_t i = 0; i < committed.size(); ++i)
        EXPECT_EQ(static_cast<int>(i) * 3, committed[i]);
    } else {
      EXPECT_EQ("out of memory", error);
      // Stripes before the one that failed may have reached the file, none from it on.
      EXPECT_LE(committed.size(), 4u);
      for (size_t i = 0; i < committed.size(); ++i)
        EXPECT_EQ(static_cast<int>(i) * 3, committed[i]);
    }
  }
}

TEST(StripePipeline, ThreadsAreBoundedByTheMemoryThereIs) {
  const size_t mib = size_t{1} << 20;
  struct Case {
    int Threads;
    size_t PerThread;
    uint64_t Memory;
    int Expected;
  };
  const Case cases[] = {
      {15, 12 * mib, 0, 15},                   // nothing known: as asked
      {15, 12 * mib, uint64_t{64} << 30, 15},  // plenty
      {15, 12 * mib, 240 * mib, 8},            // half of it for 10 stripes: 8 threads
      {15, 12 * mib, 30 * mib, 1},             // not even one stripe: one thread all the same
      {4, 84 * mib, 1024 * mib, 4},            // the address space of a few threads
      {15, 84 * mib, 512 * mib, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Expected, ThreadsWithinMemory(c.Threads, c.PerThread, c.Memory))
        << c.Threads << " " << c.PerThread << " " << c.Memory;
  }
}

TEST(StripePipeline, StripeRowsKeepToTheWritersMultipleAndMost) {
  struct Case {
    int Height;
    size_t RowBytes;
    int Threads;
    int Multiple;
    int Most;
    int Expected;
  };
  const Case cases[] = {
      {3000, 16000, 15, 1, 0, 50},    // 60 stripes for 15 threads
      {3000, 16000, 15, 8, 0, 48},    // rounded down to MCU rows
      {3000, 16000, 15, 16, 32, 32},  // no more than the writer wants
      {3000, 16000, 1, 8, 0, 256},    // 4 MiB at most, in MCU rows
      {3000, 800000, 15, 16, 0, 16},  // wide rows: one MCU row even past the bounds
      {10, 16000, 15, 16, 32, 10},    // shorter than an MCU row: the whole image
      {100, 1500, 15, 16, 0, 32},     // the 64 KiB floor (43 rows), rounded down
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Expected, ChooseStripeRows(c.Height, c.RowBytes, c.Threads, c.Multiple, c.Most))
        << c.Height << " " << c.RowBytes << " " << c.Threads << " " << c.Multiple << " " << c.Most;
  }
}

}  // namespace
