#include "export/exporter.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/shell/file_streams.h"

namespace quillar {
namespace {

// One record whose description needs every kind of escape, a placeholder, and a record
// whose size and date do not read.
const std::string kListing =
    "SAY.ZIP            42  05-31-94  Say \"hi\" & <b>bye</b>, \\ \xB0\r\n"
    "                               | second\r\n"
    "                               | \r\n"
    "GAME.ARJ        12345  11-02-05  == No Description Found ==\r\n"
    "                               | \r\n"
    "ODD.ZIP           1x2  1-2-3     odd\r\n"
    "                               | \r\n";

// Sixty-four hex digits, the 32 bytes of a SHA-256, in the lower case that the exports print.
const std::string kHex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

struct Exported {
  std::string out;
  std::string errors;
  bool problems;
};

// With both pointers null the export has neither digests nor host names, which is the plain case
// the first tests compare. The results are read after Finish, when the last record and the closing
// text of the format have been written.
Exported Export(ExportFormat format, const ListedDigests* digests = nullptr,
                HostFiles* host_files = nullptr) {
  StringOutputSink out;
  StringOutputSink errors;
  ExportSetup setup;
  setup.format = format;
  setup.title = "Files <&> \"here\"";
  setup.digests = digests;
  setup.host_files = host_files;
  Exporter exporter(setup, out, errors);
  exporter.Feed(kListing);
  exporter.Finish();
  return {out.text(), errors.text(), exporter.problems()};
}

// ODD.ZIP has "1x2" for a size and "1-2-3" for a date: both become null, and the record stays in
// the export. The byte B0 comes out as U+2591.
TEST(Exporter, JsonEscapesAndNullsWhatDoesNotRead) {
  const Exported json = Export(ExportFormat::kJson);
  EXPECT_EQ(json.out,
            "[\n"
            "{\"name\":\"SAY.ZIP\",\"size\":42,\"date\":\"1994-05-31\",\"description\":"
            "[\"Say \\\"hi\\\" & <b>bye</b>, \\\\ \u2591\",\"second\"],\"placeholder\":false},\n"
            "{\"name\":\"GAME.ARJ\",\"size\":12345,\"date\":\"2005-11-02\",\"description\":"
            "[\"== No Description Found ==\"],\"placeholder\":true},\n"
            "{\"name\":\"ODD.ZIP\",\"size\":null,\"date\":null,\"description\":[\"odd\"],"
            "\"placeholder\":false}\n"
            "]\n");
  // Size and date both fail on this line, yet it is reported once, for the size.
  EXPECT_EQ(json.errors, "quilexport: FILE.LST line 6: no size in columns 14-21\n");
  EXPECT_TRUE(json.problems);
}

// Rows end in CR LF, while the lines of a description are joined by a bare line feed inside the
// quotes. The sha256 column stays even without digests, so each row here ends in an empty field.
TEST(Exporter, CsvQuotesTheDescriptionAndJoinsItsLines) {
  EXPECT_EQ(Export(ExportFormat::kCsv).out,
            "name,size,date,description,placeholder,sha256\r\n"
            "SAY.ZIP,42,1994-05-31,\"Say \"\"hi\"\" & <b>bye</b>, \\ \u2591\nsecond\",false,\r\n"
            "GAME.ARJ,12345,2005-11-02,\"== No Description Found ==\",true,\r\n"
            "ODD.ZIP,,,\"odd\",false,\r\n");
}

TEST(Exporter, HtmlEscapesEveryDescriptionAndTheTitle) {
  const std::string page = Export(ExportFormat::kHtml).out;
  EXPECT_NE(page.find("<title>Files &lt;&amp;&gt; &quot;here&quot;</title>"), std::string::npos);
  EXPECT_NE(page.find("<pre>Say &quot;hi&quot; &amp; &lt;b&gt;bye&lt;/b&gt;, \\ \u2591\nsecond"
                      "</pre>"),
            std::string::npos);
  // The listing's own "<b>" is the one place this tag could come from, so a hit would mean
  // description text written without escapes.
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("SHA-256"), std::string::npos) << "no digest column without digests";
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n"));
  EXPECT_TRUE(page.ends_with("</html>\n"));
}

TEST(Exporter, TextIsTheFileInUtf8WithUnixLineEnds) {
  std::string expected;
  // Carriage returns stand only before line feeds in kListing, so dropping each of them gives the
  // expected line ends. B0 is its one byte outside ASCII; the others are the same in UTF-8.
  for (char c : kListing) {
    if (c == '\r') continue;
    if (c == '\xB0') {
      expected += "\u2591";
    } else {
      expected += c;
    }
  }
  const Exported text = Export(ExportFormat::kText);
  EXPECT_EQ(text.out, expected);
  // The text format passes the odd line through as it stands, but the listing is still parsed, so
  // the report is the one JSON gives.
  EXPECT_EQ(text.errors, "quilexport: FILE.LST line 6: no size in columns 14-21\n");
}

TEST(Exporter, DigestsGoWhereTheIdentitiesKnowThem) {
  ListedDigests digests;
  // An identity line is four numbers, then here the digest and the name.
  digests.AddLine("1 2 3 4 " + kHex + " GAME.ARJ");
  digests.Seal();
  const std::string json = Export(ExportFormat::kJsonLines, &digests).out;
  EXPECT_NE(json.find("\"placeholder\":true,\"sha256\":\"" + kHex + "\"}"), std::string::npos);
  // ODD.ZIP is the last record, so a search from its name to the end covers that record alone.
  // JSON leaves the key out where no digest is known, unlike CSV with its empty field.
  EXPECT_EQ(json.find("sha256", json.find("ODD.ZIP")), std::string::npos);
  const std::string csv = Export(ExportFormat::kCsv, &digests).out;
  EXPECT_NE(csv.find("\"== No Description Found ==\",true," + kHex + "\r\n"), std::string::npos);
  const std::string page = Export(ExportFormat::kHtml, &digests).out;
  EXPECT_NE(page.find("<th>SHA-256</th>"), std::string::npos);
  EXPECT_NE(page.find("<code>" + kHex + "</code>"), std::string::npos);
}

// Stands in for a scanned directory. The first string of a HostFile becomes host_name and the
// second the target of the link, so they differ here to show which one is used.
class TwoHostFiles : public HostFiles {
 public:
  std::optional<HostFile> Find(std::string_view dos_name) override {
    if (dos_name == "SAY.ZIP") return HostFile{"say \"it\".zip", "up loads/say \"it\".zip"};
    if (dos_name == "GAME.ARJ") return HostFile{"g\xFF.arj", "up/g\xFF.arj"};
    return std::nullopt;
  }
  std::string Directory() const override { return "UPLOADS"; }
};

TEST(Exporter, HostFilesAreNamedAndLinked) {
  TwoHostFiles files;
  const Exported json = Export(ExportFormat::kJsonLines, nullptr, &files);
  EXPECT_NE(json.out.find("\"host_name\":\"say \\\"it\\\".zip\"}"), std::string::npos);
  // A host name that is not UTF-8 still gives valid text.
  EXPECT_NE(json.out.find("\"host_name\":\"g\uFFFD.arj\"}"), std::string::npos);
  // A file that was not found gives an explicit null, where a missing digest gives no key at all.
  EXPECT_NE(json.out.find("\"host_name\":null}"), std::string::npos);
  EXPECT_NE(json.errors.find("quilexport: warning: FILE.LST line 6: no file ODD.ZIP in UPLOADS\n"),
            std::string::npos);
  const std::string page = Export(ExportFormat::kHtml, nullptr, &files).out;
  EXPECT_NE(page.find("<a href=\"up%20loads/say%20%22it%22.zip\">SAY.ZIP</a>"), std::string::npos);
  // The link keeps the raw byte FF as %FF, since a replacement character would point to another
  // file. Slashes stay as they are, blanks and quotes are percent-encoded.
  EXPECT_NE(page.find("<a href=\"up/g%FF.arj\">GAME.ARJ</a>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"name\">ODD.ZIP</td>"), std::string::npos);
  const std::string csv = Export(ExportFormat::kCsv, nullptr, &files).out;
  EXPECT_TRUE(csv.starts_with("name,size,date,description,placeholder,sha256,host_name\r\n"));
  EXPECT_NE(csv.find(",false,,\"say \"\"it\"\".zip\"\r\n"), std::string::npos);
}

}  // namespace
}  // namespace quillar
