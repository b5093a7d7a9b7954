#include "host/Zebrine/RNXCatalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Digest.h"

using testing::HasSubstr;

namespace {

const std::string digest = platform::sha256Digest("some bytes");

class RNXCatalogueTest : public testing::Test {
 protected:
  std::optional<RNXCatalogue> read(const std::string& text) {
    error = {};
    return RNXCatalogue::catalogueWithData(platform::Data::copy(text), url, &error);
  }
  /// A catalogue with one book that has these members beside the needed ones.
  std::optional<RNXCatalogue> readBook(const std::string& members) {
    return read(R"({"format": 1, "books": [{"identifier": "org.one", "version": "1")" +
                (members.empty() ? "" : ", " + members) + "}]}");
  }
  static std::string asset(const std::string& spelling) {
    return R"({"url": ")" + spelling + R"(", "sha256": ")" + digest + "\"}";
  }
  std::string reasonAgainst(const std::string& text) {
    EXPECT_FALSE(read(text)) << text;
    return error.description;
  }
  std::string reasonAgainstBook(const std::string& members) {
    EXPECT_FALSE(readBook(members)) << members;
    return error.description;
  }

  platform::URL url =
      *platform::URL::URLWithString("https://help.example.org/books/catalogue.json");
  platform::Error error;
};

TEST_F(RNXCatalogueTest, readsABookWithEverything) {
  const auto catalogue = readBook(R"("locale": "de", "title": "Hilfe", "pages": "one/de/",)"
                                  R"("searchIndex": )" +
                                  asset("one/de.helpindex") + R"(, "exactMatch": )" +
                                  asset("https://other.example.org/list"));
  ASSERT_TRUE(catalogue) << error.description;
  ASSERT_EQ(catalogue->books.size(), 1U);
  const RNXCatalogueEntry& book = catalogue->books.front();
  EXPECT_EQ(book.identifier, "org.one");
  EXPECT_EQ(book.version, "1");
  EXPECT_EQ(book.locale, "de");
  EXPECT_EQ(book.title, "Hilfe");
  EXPECT_EQ(book.pages->absoluteString(), "https://help.example.org/books/one/de/");
  EXPECT_EQ(book.searchIndex->url.absoluteString(),
            "https://help.example.org/books/one/de.helpindex");
  EXPECT_EQ(book.searchIndex->sha256, digest);
  EXPECT_EQ(book.exactMatch->url.absoluteString(), "https://other.example.org/list");
}

TEST_F(RNXCatalogueTest, aBookMayLackWhatIsNotNeeded) {
  const auto catalogue = readBook("");
  ASSERT_TRUE(catalogue) << error.description;
  const RNXCatalogueEntry& book = catalogue->books.front();
  EXPECT_EQ(book.locale, std::nullopt);
  EXPECT_EQ(book.title, "org.one");
  EXPECT_EQ(book.pages, std::nullopt);
  EXPECT_EQ(book.searchIndex, std::nullopt);
  EXPECT_EQ(book.exactMatch, std::nullopt);
}

TEST_F(RNXCatalogueTest, unknownKeysAreLeftAlone) {
  EXPECT_TRUE(readBook(R"("since": [1, {"a": null}])"));
  EXPECT_TRUE(read(R"({"format": 1, "books": [], "publisher": "somebody"})"));
}

TEST_F(RNXCatalogueTest, whatIsNoCatalogueIsRefusedWithThePlace) {
  EXPECT_THAT(reasonAgainst(""), HasSubstr("no JSON"));
  EXPECT_THAT(reasonAgainst("{\"format\": 1,"), HasSubstr("no JSON"));
  EXPECT_THAT(reasonAgainst("{\"format\": \"\xFF\"}"), HasSubstr("no JSON"));
  EXPECT_THAT(reasonAgainst("[]"), HasSubstr("is no object"));
  EXPECT_THAT(reasonAgainst(R"({"books": []})"), HasSubstr("format: is not 1"));
  EXPECT_THAT(reasonAgainst(R"({"format": 2, "books": []})"), HasSubstr("format: is not 1"));
  EXPECT_THAT(reasonAgainst(R"({"format": 1})"), HasSubstr("books: is no array"));
  EXPECT_THAT(reasonAgainst(R"({"format": 1, "books": {}})"), HasSubstr("books: is no array"));
  EXPECT_THAT(reasonAgainst(R"({"format": 1, "books": [1]})"), HasSubstr("books[0]: is no object"));
  EXPECT_THAT(reasonAgainst("[]"), HasSubstr(url.absoluteString()));
}

TEST_F(RNXCatalogueTest, whatABookNeedsIsNeeded) {
  EXPECT_THAT(reasonAgainst(R"({"format": 1, "books": [{"version": "1"}]})"),
              HasSubstr("books[0].identifier: is missing"));
  EXPECT_THAT(reasonAgainst(R"({"format": 1, "books": [{"identifier": "a"}]})"),
              HasSubstr("books[0].version: is missing"));
  EXPECT_THAT(reasonAgainst(R"({"format": 1, "books": [{"identifier": "", "version": "1"}]})"),
              HasSubstr("books[0].identifier: is missing"));
  EXPECT_THAT(reasonAgainstBook(R"("searchIndex": {"sha256": ")" + digest + "\"}"),
              HasSubstr("books[0].searchIndex.url: is missing"));
  EXPECT_THAT(reasonAgainstBook(R"("exactMatch": {"url": "a"})"),
              HasSubstr("books[0].exactMatch.sha256: is missing"));
}

TEST_F(RNXCatalogueTest, namesOfFoldersHaveToBeNames) {
  for (const char* name : {"..", ".", "a/b", "../a", "a\\u0000b", ""}) {
    EXPECT_FALSE(read(std::string(R"({"format": 1, "books": [{"version": "1", "identifier": ")") +
                      name + "\"}]}"))
        << name;
    EXPECT_FALSE(readBook(std::string(R"("locale": ")") + name + "\"")) << name;
  }
}

TEST_F(RNXCatalogueTest, valuesOfAnotherKindAreRefused) {
  EXPECT_THAT(reasonAgainstBook(R"("title": 1)"), HasSubstr("books[0].title: is no string"));
  EXPECT_THAT(reasonAgainstBook(R"("locale": null)"), HasSubstr("books[0].locale: is no string"));
  EXPECT_THAT(reasonAgainstBook(R"("pages": [])"), HasSubstr("books[0].pages: is no string"));
  EXPECT_THAT(reasonAgainstBook(R"("searchIndex": "a")"),
              HasSubstr("books[0].searchIndex: is no object"));
  EXPECT_THAT(reasonAgainstBook(R"("title": "a\u0000b")"), HasSubstr("holds a NUL"));
}

TEST_F(RNXCatalogueTest, onlySecureURLsCount) {
  for (const char* spelling :
       {"http://help.example.org/a", "ftp://help.example.org/a", "file:///etc/passwd",
        "javascript:alert(1)", "http://localhost/a", "https://user@help.example.org/",
        "https://user:secret@help.example.org/", "a#fragment", "a b", ""}) {
    EXPECT_FALSE(readBook(std::string(R"("pages": ")") + spelling + "\"")) << spelling;
    EXPECT_FALSE(readBook(R"("searchIndex": )" + asset(spelling))) << spelling;
  }
  EXPECT_TRUE(readBook(R"("pages": "https://help.example.org/a@b/")")) << error.description;
}

TEST_F(RNXCatalogueTest, aCatalogueOfThisMachineMayNameFilesOfThisMachine) {
  url = *platform::URL::URLWithString("http://localhost:8080/catalogue.json");
  EXPECT_TRUE(readBook(R"("pages": "a/")")) << error.description;
  EXPECT_TRUE(readBook(R"("pages": "http://127.0.0.1:1/")")) << error.description;
  EXPECT_TRUE(readBook(R"("pages": "https://help.example.org/")")) << error.description;
  EXPECT_THAT(reasonAgainstBook(R"("pages": "http://help.example.org/")"),
              HasSubstr("is no https URL"));
}

TEST_F(RNXCatalogueTest, digestsHaveOneSpelling) {
  std::string upper = digest;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return static_cast<char>(std::toupper(c)); });
  for (const std::string& spelling :
       {digest.substr(1), digest + "0", upper, std::string(64, 'g'), std::string("x")}) {
    EXPECT_THAT(reasonAgainstBook(R"("searchIndex": {"url": "a", "sha256": ")" + spelling + "\"}"),
                HasSubstr("books[0].searchIndex.sha256"));
  }
}

TEST_F(RNXCatalogueTest, oneBookInOneLanguageStandsThereOnce) {
  const std::string one = R"({"identifier": "a", "version": "1"})";
  const std::string german = R"({"identifier": "a", "version": "1", "locale": "de"})";
  EXPECT_TRUE(read(R"({"format": 1, "books": [)" + one + "," + german + "]}"));
  EXPECT_THAT(reasonAgainst(R"({"format": 1, "books": [)" + one + "," + one + "]}"),
              HasSubstr("books[1]: is there twice"));
  EXPECT_THAT(reasonAgainst(R"({"format": 1, "books": [)" + german + "," + german + "]}"),
              HasSubstr("books[1]: is there twice"));
}

TEST_F(RNXCatalogueTest, sizeDepthAndCountAreBounded) {
  EXPECT_THAT(reasonAgainst(std::string(RNXCatalogue::maximumLength + 1, ' ')),
              HasSubstr("is too long"));
  EXPECT_THAT(reasonAgainst(std::string(RNXCatalogue::maximumLength, '[')), HasSubstr("no JSON"));
  const size_t depth = RNXCatalogue::maximumLength / 2;
  EXPECT_THAT(reasonAgainst(std::string(depth, '[') + std::string(depth, ']')),
              HasSubstr("nested too deeply"));
  std::string many = R"({"format": 1, "books": [)";
  for (int i = 0; i <= 10'000; ++i) {
    many += (i == 0 ? "" : ",") + std::string(R"({"identifier": ")") + std::to_string(i) +
            R"(", "version": "1"})";
  }
  EXPECT_THAT(reasonAgainst(many + "]}"), HasSubstr("too many entries"));
  EXPECT_THAT(reasonAgainstBook(R"("title": ")" + std::string(1001, 'a') + "\""),
              HasSubstr("is too long"));
  EXPECT_THAT(reasonAgainstBook(R"("pages": ")" + std::string(4001, 'a') + "\""),
              HasSubstr("is too long"));
}

TEST_F(RNXCatalogueTest, everyCutAndEveryChangedByteIsReadOrRefused) {
  const auto whole = readBook(R"("locale": "de", "pages": "p/", "searchIndex": )" + asset("i"));
  ASSERT_TRUE(whole);
  const std::string text = whole->text();
  for (size_t i = 0; i < text.size(); ++i) {
    (void)read(text.substr(0, i));
    for (const char byte : {'\0', '"', '{', '\xFF'}) {
      std::string changed = text;
      changed[i] = byte;
      (void)read(changed);
    }
  }
}

TEST_F(RNXCatalogueTest, whatIsWrittenIsReadAgainWhateverTheOrder) {
  auto catalogue = read(R"({"format": 1, "books": [
      {"identifier": "b", "version": "1", "title": "B \" \\ ü"},
      {"identifier": "a", "version": "1", "locale": "fr", "pages": "a/", "searchIndex": )" +
                        asset("x%20y") + R"(},
      {"identifier": "a", "version": "1", "exactMatch": )" +
                        asset("z") + "}]}");
  ASSERT_TRUE(catalogue) << error.description;
  const std::string text = catalogue->text();
  const auto again = read(text);
  ASSERT_TRUE(again) << error.description;
  EXPECT_EQ(again->text(), text);
  std::reverse(catalogue->books.begin(), catalogue->books.end());
  EXPECT_EQ(catalogue->text(), text);
  ASSERT_EQ(again->books.size(), 3U);
  EXPECT_EQ(again->books[1].searchIndex->url.relativeString(), "x%20y");
  EXPECT_EQ(again->books[2].title, "B \" \\ ü");
}

TEST_F(RNXCatalogueTest, aBookIsFoundInTheBestLanguageElseInItsLocalization) {
  RNXCatalogue catalogue;
  for (const char* locale : {"de", "en", "pt_BR"}) {
    RNXCatalogueEntry entry;
    entry.identifier = "a";
    entry.locale = locale;
    catalogue.books.push_back(entry);
  }
  const std::vector<std::string> languages = {"pt", "de"};
  EXPECT_EQ(catalogue.bookWithIdentifier("a", "", languages)->locale, "pt_BR");
  EXPECT_EQ(catalogue.bookWithIdentifier("a", "en", languages)->locale, "pt_BR");
  const std::vector<std::string> others = {"sv", "fi"};
  EXPECT_EQ(catalogue.bookWithIdentifier("a", "de", others)->locale, "de");
  EXPECT_EQ(catalogue.bookWithIdentifier("a", "", others)->locale, "en");
  EXPECT_EQ(catalogue.bookWithIdentifier("a", "xx", {})->locale, "en");
  EXPECT_EQ(catalogue.bookWithIdentifier("b", "en", languages), nullptr);
}

TEST_F(RNXCatalogueTest, aBookIsFoundInOneVeryLocalization) {
  const auto catalogue = read(R"({"format": 1, "books": [
      {"identifier": "a", "version": "1", "locale": "pt_BR"},
      {"identifier": "b", "version": "2"}]})");
  ASSERT_TRUE(catalogue) << error.description;
  EXPECT_EQ(catalogue->bookInLocalization("a", "pt_BR")->version, "1");
  EXPECT_EQ(catalogue->bookInLocalization("b", "")->version, "2");
  for (const auto& [identifier, localization] :
       {std::pair{"a", ""}, std::pair{"a", "pt"}, std::pair{"b", "en"}, std::pair{"c", ""}}) {
    EXPECT_EQ(catalogue->bookInLocalization(identifier, localization), nullptr);
  }
}

TEST_F(RNXCatalogueTest, aBookWithoutLanguagesIsFoundInAny) {
  const auto catalogue = readBook("");
  const std::vector<std::string> languages = {"de"};
  EXPECT_NE(catalogue->bookWithIdentifier("org.one", "", languages), nullptr);
  EXPECT_NE(catalogue->bookWithIdentifier("org.one", "de", languages), nullptr);
}

}  // namespace
