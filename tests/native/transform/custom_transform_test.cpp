#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/native/transform/transform_test_support.h"

namespace {

// Each test gets its own folder: ctest runs test cases as parallel processes.
class CustomFileTest : public TransformTest {
 protected:
  void SetUp() override {
    TransformTest::SetUp();
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() /
              (std::string("chromavue_transform_") + info->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    TransformTest::TearDown();
  }

  std::string Write(const std::string& content, const char* name = "Tintlab_custom.txt") {
    const std::string path = (folder_ / name).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
      std::fwrite(content.data(), 1, content.size(), file);
      std::fclose(file);
    }
    return path;
  }

  // Reads content from a fresh list and returns the names read.
  std::vector<std::string> Read(const std::string& content) {
    CustomTransforms.clear();
    ReadCustomTransformFile(Write(content));
    std::vector<std::string> names;
    for (const CustomTransform& e : CustomTransforms) names.push_back(e.Name);
    return names;
  }

  std::filesystem::path folder_;
};

const std::string Identity = "1 0 0 0\n0 1 0 0\n0 0 1 0\n";

std::string Record(const std::string& name, const std::string& rows = Identity) {
  return name + "\n" + rows;
}

void ExpectRows(const CustomTransform& e, const float (&rows)[3][4]) {
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(e.Coefficients[r][k], rows[r][k]) << r << " " << k;
}

}  // namespace

TEST_F(CustomFileTest, ReadsRecordsInOrderWithNamesAsWritten) {
  const std::string content = "$Swap red and green\n0 1 0 0\n1 0 0 0\n0 0 1 0\n" +
                              Record("Dim  blue\t") + Record("$") + Record(" $x") + Record("") +
                              Record("\xFFname \xE9\xFF");
  const std::vector<std::string> names = Read(content);
  const std::vector<std::string> expected = {"Swap red and green", "Dim  blue\t", "", " $x", "",
                                             "\xFFname \xE9\xFF"};
  EXPECT_EQ(names, expected);
  ASSERT_EQ(CustomTransforms.size(), 6u);
  const bool adjustable[] = {true, false, true, false, false, false};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(CustomTransforms[i].Adjustable, adjustable[i]) << i;
  ExpectRows(CustomTransforms[0], {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}});
}

TEST_F(CustomFileTest, ReadsNumbersInEveryAcceptedForm) {
  Read("n\n0.5 5e-1 1.5x -.25\n\t 2.  +3 1E1 -0 \t\n1e 1e+ 7e-1z 0.0001e4\n");
  ASSERT_EQ(CustomTransforms.size(), 1u);
  ExpectRows(CustomTransforms[0],
             {{0.5f, 0.5f, 1.5f, -0.25f}, {2.0f, 3.0f, 10.0f, -0.0f}, {1.0f, 1.0f, 0.7f, 1.0f}});
  // The nearest float, as "%f" would give.
  Read("n\n0.1 0.2 0.3 0.7\n" + std::string("0 1 0 0\n0 0 1 0\n"));
  ASSERT_EQ(CustomTransforms.size(), 1u);
  EXPECT_EQ(CustomTransforms[0].Coefficients[0][0], 0.1f);
  EXPECT_EQ(CustomTransforms[0].Coefficients[0][3], 0.7f);
}

TEST_F(CustomFileTest, AMalformedRecordEndsTheReading) {
  const std::string good = Record("a") + Record("b");
  const struct {
    const char* label;
    std::string content;
    size_t count;
  } cases[] = {
      {"piece not a number", good + Record("c", "x1 0 0 0\n0 1 0 0\n0 0 1 0\n") + Record("d"), 2},
      {"bare sign", good + Record("c", "1 0 0 0\n0 1 0 0\n0 0 - 0\n") + Record("d"), 2},
      {"bare point", good + Record("c", "1 0 0 .\n0 1 0 0\n0 0 1 0\n"), 2},
      {"five numbers", good + Record("c", "1 0 0 0 0\n0 1 0 0\n0 0 1 0\n") + Record("d"), 2},
      {"three numbers", good + Record("c", "1 0 0 0\n0 1 0\n0 0 1 0\n") + Record("d"), 2},
      {"empty coefficient line", good + Record("c", "1 0 0 0\n\n0 0 1 0\n") + Record("d"), 2},
      {"comma separated", good + Record("c", "1,0,0,0\n0 1 0 0\n0 0 1 0\n"), 2},
      {"not finite", good + Record("c", "1e99 0 0 0\n0 1 0 0\n0 0 1 0\n"), 2},
      {"nan", good + Record("c", "nan 0 0 0\n0 1 0 0\n0 0 1 0\n"), 2},
      {"blank line between records", Record("a") + "\n" + Record("b"), 1},
      {"ends inside a record", good + "c\n1 0 0 0\n0 1 0 0\n", 2},
      {"ends inside a line", good + "c\n1 0 0 0\n0 1 0 0\n0 0 1", 2},
      {"first record bad", Record("a", "1 0 0 0\n0 1 0 0\n0 0 1 q\n") + Record("b"), 0},
      {"one trailing line feed", good + "\n", 2},
      {"two trailing line feeds", good + "\n\n", 2},
      {"name without line end", good + "c", 2},
      {"empty file", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Read(c.content).size(), c.count);
    if (c.count >= 1) {
      EXPECT_EQ(CustomTransforms[0].Name, "a");
    }
  }
}

TEST_F(CustomFileTest, LineEndsReadAlike) {
  const std::string lf = "$first\n0 1 0 0\n1 0 0 0\n0 0 1 0.5\nsecond\n1 0 0 0\n0 1 0 0\n0 0 1 0\n";
  std::string crlf, cr, nul;
  for (char c : lf) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    cr += c == '\n' ? '\r' : c;
    nul += c == '\n' ? '\0' : c;
  }
  const std::vector<std::string> expected = {"first", "second"};
  Read(lf);
  const std::vector<CustomTransform> reference = CustomTransforms;
  for (const std::string* content : {&crlf, &cr, &nul}) {
    EXPECT_EQ(Read(*content), expected);
    ASSERT_EQ(CustomTransforms.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(CustomTransforms[i].Adjustable, reference[i].Adjustable);
      EXPECT_EQ(0, std::memcmp(CustomTransforms[i].Coefficients, reference[i].Coefficients,
                               sizeof reference[i].Coefficients));
    }
  }
  // A lone CR followed by another CR LF: one line end, then an empty line.
  EXPECT_EQ(Read("a\r\r\n" + Identity).size(), 0u);
  EXPECT_EQ(Read(Record("a") + "\r\n").size(), 1u);
}

// Names are cut to 256 characters, the rest of their line skipped, so a name of megabytes
// neither fills the memory nor reaches the menu; rows stay whole up to 64 KB.
TEST_F(CustomFileTest, LongNamesAreCutAndLongRowsReadWhole) {
  std::string row = "1";
  row += std::string(5000, ' ');
  row += "0\t\t0 " + std::string(3000, '0') + "\n";
  const std::string rows = row + "0 1 0 0\n0 0 1 0\n";
  const std::string cut(MaxCustomNameLength, 'n');
  const struct {
    const char* Label;
    std::string NameLine;
    std::string Name;
    bool Adjustable;
  } cases[] = {
      {"256 characters", cut, cut, false},
      {"257 characters", cut + "x", cut, false},
      {"adjustable, 256 after the $", "$" + cut, cut, true},
      {"adjustable, 257 after the $", "$" + cut + "x", cut, true},
      {"20000 characters", std::string(20000, 'n'), cut, false},
      {"3 MB, more than the reader's buffer", std::string(3 << 20, 'n'), cut, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    const std::vector<std::string> expected = {c.Name, "after"};
    EXPECT_EQ(Read(c.NameLine + "\n" + rows + Record("after")), expected);
    ASSERT_EQ(CustomTransforms.size(), 2u);
    EXPECT_EQ(CustomTransforms[0].Adjustable, c.Adjustable);
    ExpectRows(CustomTransforms[0], {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}});
  }
  const std::string longRow = "1 0 0 0" + std::string(MaxCustomRowLength, ' ') + "\n";
  EXPECT_EQ(Read(Record("a") + Record("b", longRow + "0 1 0 0\n0 0 1 0\n") + Record("c")),
            std::vector<std::string>{"a"});
}

// A byte-order mark that editors write at the start of a "UTF-8" file is no part of the
// first name; anywhere else its bytes are characters like any other.
TEST_F(CustomFileTest, AByteOrderMarkAtTheStartIsSkipped) {
  const struct {
    const char* Label;
    std::string Content;
    std::vector<std::string> Names;
    bool FirstAdjustable;
  } cases[] = {
      {"mark, then a name", "\xEF\xBB\xBF" + Record("a") + Record("b"), {"a", "b"}, false},
      {"mark, then an adjustable name", "\xEF\xBB\xBF" + Record("$a"), {"a"}, true},
      {"mark, then an empty name", "\xEF\xBB\xBF" + Record(""), {""}, false},
      {"mark in the second name",
       Record("a") + Record("\xEF\xBB\xBF"
                            "b"),
       {"a",
        "\xEF\xBB\xBF"
        "b"},
       false},
      {"two marks",
       "\xEF\xBB\xBF\xEF\xBB\xBF" + Record("a"),
       {"\xEF\xBB\xBF"
        "a"},
       false},
      {"part of a mark",
       "\xEF\xBB" + Record("a"),
       {"\xEF\xBB"
        "a"},
       false},
      {"mark alone", "\xEF\xBB\xBF", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(Read(c.Content), c.Names);
    if (!CustomTransforms.empty()) {
      EXPECT_EQ(CustomTransforms[0].Adjustable, c.FirstAdjustable);
    }
  }
}

TEST_F(CustomFileTest, ReadingAppendsToTheList) {
  CustomTransform earlier;
  earlier.Name = "earlier";
  CustomTransforms.push_back(earlier);
  ReadCustomTransformFile(Write(Record("a") + Record("b")));
  ASSERT_EQ(CustomTransforms.size(), 3u);
  EXPECT_EQ(CustomTransforms[0].Name, "earlier");
  EXPECT_EQ(CustomTransforms[2].Name, "b");

  ReadCustomTransformFile((folder_ / "missing.txt").string());
  EXPECT_EQ(CustomTransforms.size(), 3u);
}

TEST_F(CustomFileTest, ReadingStopsAtFortyFourEntries) {
  std::string content;
  for (int i = 0; i < 50; ++i) content += Record("entry " + std::to_string(i));
  const std::vector<std::string> names = Read(content);
  ASSERT_EQ(names.size(), MaxCustomTransforms);
  EXPECT_EQ(names.back(), "entry 43");

  CustomTransforms.assign(40, CustomTransform{});
  ReadCustomTransformFile(Write(content));
  EXPECT_EQ(CustomTransforms.size(), MaxCustomTransforms);
  EXPECT_EQ(CustomTransforms.back().Name, "entry 3");

  // Exactly 44 entries read completely.
  std::string exact;
  for (int i = 0; i < 44; ++i) exact += Record("entry " + std::to_string(i));
  EXPECT_EQ(Read(exact).size(), MaxCustomTransforms);
}

TEST_F(CustomFileTest, LoadCustomTransformsReadsFromTheGivenDirectory) {
  Write(Record("here"));
  for (const std::string& directory :
       {folder_.string(), folder_.string() + "/", (folder_ / "").string()}) {
    SCOPED_TRACE(directory);
    const CustomTransformList list = LoadCustomTransforms(directory);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Name, "here");
  }
  EXPECT_TRUE(LoadCustomTransforms((folder_ / "elsewhere").string()).empty());
}

namespace {

// The example shipped in the release package must be read whole by the program, with the
// line ends it has in the repository and those the package gives it.
TEST_F(CustomFileTest, TheShippedExampleIsReadWhole) {
  std::FILE* file = std::fopen(CHROMAVUE_SOURCE_DIR "/package/Tintlab_custom.example.txt", "rb");
  ASSERT_NE(file, nullptr);
  std::string lf;
  for (int c; (c = std::fgetc(file)) != EOF;) lf.push_back(static_cast<char>(c));
  std::fclose(file);
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  size_t records = 0;
  for (size_t i = 0; i < lf.size(); ++i) records += lf[i] == '\n';
  ASSERT_EQ(records % 4, 0u) << "four lines per entry";
  for (const std::string& content : {lf, crlf}) {
    const std::vector<std::string> names = Read(content);
    EXPECT_EQ(names.size(), records / 4);
    EXPECT_EQ(names.front(), "Swap red and green");
    EXPECT_TRUE(CustomTransforms.front().Adjustable);
  }
}

}  // namespace
