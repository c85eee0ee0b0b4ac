// The item lines of the structure dump, over a chapter of an in-memory book.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLStructureDump.h"

namespace {

std::string PngHeader(uint32_t width, uint32_t height) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png += std::string("\0\0\0\x0dIHDR", 8);
  for (uint32_t v : {width, height})
    for (int k = 24; k >= 0; k -= 8) png += static_cast<char>((v >> k) & 0xff);
  png += std::string("\x08\x06\0\0\0\0\0\0\0", 9);
  return png;
}

TEST(StructureDumpItems, ImagesLinksAnchorsTablesAndFootnotes) {
  QVEHTMLBookAdapter book;
  book.AddEntry("OPS/ch.xhtml",
                "<html><body><p id=\"top\">See <a href=\"#n1\">here</a> and "
                "<a href=\"http://ex.org/#x\">web</a><img src=\"i/p.png\" alt=\"a p\"/>"
                "<img src=\"../../out.png\"/></p>"
                "<table><tr><td>a</td><td>b</td></tr></table>"
                "<ol class=\"sorvel-footnote-content\"><li class=\"sorvel-footnote-item\" "
                "id=\"n1\"><p>Note <a href=\"ch2.xhtml\">on</a></p></li></ol></body></html>");
  book.AddEntry("OPS/i/p.png", PngHeader(40, 30));
  book.AddEntry("OPS/ch2.xhtml", "<html><body><p>2</p></body></html>");
  book.AddSpineItem("OPS/ch.xhtml");
  std::unique_ptr<QVEHTMLParseDriver> driver;
  ASSERT_EQ(book.ParseEntry(book.GetSpinePath(0), 0, true, &driver), 0);
  const std::string dump = DumpStructure(*driver->structureDoc);
  const char* lines[] = {
      "\tkind=0\tvalid=1\t40x30\tbox=40x30\tclip=0,0,0,0\tOPS/i/p.png\ta p\n",
      "\tkind=0\tvalid=0\t0x0\tbox=-1x-1\tclip=0,0,0,0\t-\t-\n",
      "\ttype=1\tOPS/ch.xhtml#n1\n",
      "\ttype=1\thttp://ex.org/#x\n",
      "anchor\ttop\t",
      "\trows=1\tcells=2\tcolumns=0\n",
      "footnote\tn1\tparagraphs=1\nlink\t",
      "\ttype=1\tOPS/ch2.xhtml\n",
  };
  for (const char* line : lines) EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
}

}  // namespace
