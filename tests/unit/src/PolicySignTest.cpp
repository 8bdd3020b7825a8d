// How data files are signed, and what of their document is replaced.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Exceptions.h"
#include "PolicyDocs.h"
#include "SignedPolicy.h"
#include "TraceLines.h"

namespace LumConf {
namespace {

using LumPalArray::CharArray_t;
using LumPalIo::File_t;
using LumPalIo::IOException_t;
using LumPalMsg::IllegalArgumentError_t;
using LumPalMsg::IllegalStateError_t;
using LumPalMsg::MessageList_t;
using LumSecCore::KeyStoreException;
using testing::ElementsAre;
using testing::HasSubstr;
namespace fs = std::filesystem;

const CharArray_t kSigner("signer");

int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != text.npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class Signing : public SignedPolicy {
protected:
    void SetUp() override {
        SignedPolicy::SetUp();
        policy.WriteFiles(Folder().string());
    }
    void WriteDocument(const std::string& text) const { WriteText(HeaderPath(), text); }
    /// The text of the failure of exactly this class, whose first number and details' numbers are these; the document
    /// stays as it was.
    template <class E>
    std::string Refused(const std::vector<unsigned>& ids) const {
        const std::string before = Document();
        const MessageList_t list = MessagesOf<E>([&] { PolicyHeader::SignData(HeaderFile(), kSigner); });
        EXPECT_THAT(Chain(list), testing::ElementsAreArray(ids));
        EXPECT_EQ(Document(), before);
        return list.Format(LumPalMsg::Text | LumPalMsg::Details).ToUtf8();
    }
};

TEST_F(Signing, TheNodeSignsWithItsOwnIdentity) {
    Own(authority.Issue("signer", ""), "node");
    Configure("sec.core", "CORE_ID", "node");
    PolicyHeader::SignData(HeaderFile());
    Loaded().GetData(0, data);
    EXPECT_EQ(data.View(), "the first content");
}

TEST_F(Signing, ANodeWithoutAnIdHasNoIdentity) {
    for (const bool isEmpty : {false, true}) {
        if (isEmpty) Configure("sec.core", "CORE_ID", "");
        const auto list = MessagesOf<IllegalStateError_t>([&] { PolicyHeader::SignData(HeaderFile()); });
        EXPECT_THAT(Chain(list), ElementsAre(37));
        EXPECT_THAT(list.Format(LumPalMsg::Text).ToUtf8(),
                    HasSubstr("The core id 'CORE_ID' for namespace 'sec.core' is empty."));
    }
}

TEST_F(Signing, WithoutAFileNothingIsAskedFor) {
    EXPECT_RAISES(PolicyHeader::SignData(File_t()), IllegalArgumentError_t, 36);
    EXPECT_RAISES(PolicyHeader::SignData(File_t(), kSigner), IllegalArgumentError_t, 38);
}

TEST_F(Signing, AMissingDocumentAndAFolderAreTold) {
    EXPECT_RAISES(PolicyHeader::SignData(HeaderFile().GetParentFile(), kSigner), IOException_t, 40);
    fs::remove(HeaderPath());
    const auto list = MessagesOf<IOException_t>([&] { PolicyHeader::SignData(HeaderFile(), kSigner); });
    EXPECT_THAT(Chain(list), ElementsAre(39));
    EXPECT_THAT(list.Format(LumPalMsg::Text).ToUtf8(),
                HasSubstr("Policy xml header '" + HeaderPath() + "' does not exist."));
}

TEST_F(Signing, ADocumentThatCannotBeReadIsToldWithTheCause) {
    for (const char* text : {"<header", "", "<header xmlns=\"http://lum.tessel.com/xmlns/conf/2003/04\"/>", "words"}) {
        WriteDocument(text);
        const auto list = MessagesOf<PolicyFileException>([&] { PolicyHeader::SignData(HeaderFile(), kSigner); });
        ASSERT_EQ(Chain(list).at(0), 41u) << text;
        EXPECT_GE(Chain(list).size(), 2u) << text;
        EXPECT_EQ(Document(), text);
    }
}

TEST_F(Signing, ADocumentWithoutDataFilesHasNothingToSign) {
    policy.data.clear();
    WriteDocument(policy.Document());
    Own(authority.Issue("signer", ""));
    EXPECT_THAT(Refused<PolicyHeaderException>({43}), HasSubstr("for policy file '" + HeaderPath() + "'."));
}

TEST_F(Signing, AKeyStoreWithoutTheEntryIsToldWithTheCause) {
    const std::string told = "Could not sign the policy file '" + HeaderPath() + "'.";
    EXPECT_THAT(Refused<KeyStoreException>({45, 0}), HasSubstr(told));
    const TestIdentity identity = authority.Issue("signer", "");
    WriteKeyStore("own/signer.pem", identity.certificate);
    EXPECT_THAT(Refused<KeyStoreException>({45, 0}), HasSubstr("own/signer.key"));
    WriteKeyStore("own/signer.key", "no key\n");
    EXPECT_THAT(Refused<KeyStoreException>({45, 0, 0}), HasSubstr("own/signer.key"));
    WriteKeyStore("own/signer.key", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    EXPECT_THAT(Refused<KeyStoreException>({45, 0, 0}), HasSubstr("own/signer.key"));
    fs::remove_all(KeyStoreFolder());
    EXPECT_THAT(Refused<KeyStoreException>({45, 0}), HasSubstr(told));
}

TEST_F(Signing, AKeyThatIsNotThatOfTheCertificateSignsNothing) {
    WriteKeyStore("own/signer.pem", authority.Issue("signer", "").certificate);
    WriteKeyStore("own/signer.key", authority.Issue("signer", "").key);
    const std::string told = Refused<KeyStoreException>({45, 0});
    EXPECT_THAT(told, HasSubstr("own/signer.key' cannot be used: it does not belong to the certificate"));
    EXPECT_THAT(told, HasSubstr("own/signer.pem'"));
}

TEST_F(Signing, ATrustedCertificateOfTheSameNameIsSomebodyElses) {
    Own(authority.Issue("signer", ""));
    InstallTrust("signer", TestAuthority("signer").Certificate());
    PolicyHeader::SignData(HeaderFile(), kSigner);
    Loaded().GetData(0, data);
    fs::remove_all(KeyStoreFolder() / "own");
    policy.WriteFiles(Folder().string());
    Refused<KeyStoreException>({45, 0});
}

TEST_F(Signing, AnAliasThatLeavesTheFolderOfOwnKeysNamesNone) {
    const TestIdentity identity = authority.Issue("signer", "");
    WriteKeyStore("signer.pem", identity.certificate);
    WriteKeyStore("signer.key", identity.key);
    for (const char* alias : {"../signer", "..", "", "own/../../signer"}) {
        EXPECT_RAISES(PolicyHeader::SignData(HeaderFile(), CharArray_t(alias)), KeyStoreException, 45);
    }
}

TEST_F(Signing, AMissingSecondFileLeavesTheDocumentUnchanged) {
    Own(authority.Issue("signer", ""));
    fs::remove(Folder() / "two");
    EXPECT_THAT(Refused<IOException_t>({46}), HasSubstr("Data file '" + (Folder() / "two").string() +
                                                        "' for policy file '" + HeaderPath() + "' does not exist."));
}

TEST_F(Signing, AKeyThatCannotSignIsToldWithTheFile) {
    Own(authority.IssueFor("RSA:1024", "signer"));
    EXPECT_THAT(Refused<LumPalMsg::RuntimeException_t>({47, 0}), HasSubstr("signing policy data file 'one'."));
}

TEST_F(Signing, OfTwoThatAreWrongTheEarlierIsTold) {
    WriteDocument("<header");
    EXPECT_RAISES(PolicyHeader::SignData(HeaderFile()), IllegalStateError_t, 37);
    EXPECT_RAISES(PolicyHeader::SignData(File_t()), IllegalArgumentError_t, 36);
    Configure("sec.core", "CORE_ID", "signer");
    EXPECT_RAISES(PolicyHeader::SignData(File_t(ToString(Folder() / "nothing"))), IOException_t, 39);
    EXPECT_RAISES(PolicyHeader::SignData(HeaderFile()), PolicyFileException, 41);
    TestPolicy bare = policy;
    bare.data.clear();
    WriteDocument(bare.Document());
    EXPECT_RAISES(PolicyHeader::SignData(HeaderFile()), PolicyHeaderException, 43);
    WriteDocument(policy.Document());
    fs::remove(Folder() / "one");
    EXPECT_RAISES(PolicyHeader::SignData(HeaderFile()), KeyStoreException, 45);
    Own(authority.IssueFor("RSA:1024", "signer"));
    EXPECT_RAISES(PolicyHeader::SignData(HeaderFile()), IOException_t, 46);
    policy.WriteFiles(Folder().string());
    fs::remove(Folder() / "two");
    EXPECT_RAISES(PolicyHeader::SignData(HeaderFile()), LumPalMsg::RuntimeException_t, 47);
}

TEST_F(Signing, AgainReplacesTheCertificateAndAllSignaturesAndSaysSo) {
    Own(authority.Issue("signer", ""));
    PolicyHeader::SignData(HeaderFile(), kSigner);
    Own(authority.IssueFor("ED25519", "signer"));
    const TraceLines trace;
    PolicyHeader::SignData(HeaderFile(), kSigner);
    EXPECT_TRUE(trace.Contains("Certificate for policy file '" + HeaderPath() +
                               "' is not empty. Sign operation will overwrite the certificate."));
    EXPECT_TRUE(
        trace.Contains("Signatures found in policy header. Signature operation will delete all '2' currently "
                       "defined signatures."));
    const PolicyHeader header = Loaded();
    EXPECT_EQ(header.GetSignature(0).GetLength(), 64u);
    EXPECT_EQ(header.GetSignature(1).GetLength(), 64u);
    EXPECT_RAISES(header.GetSignature(2), IllegalArgumentError_t, 34);
    header.GetData(0, data);
    EXPECT_EQ(data.View(), "the first content");
}

TEST_F(Signing, ForTheFirstTimeHasNothingToReplace) {
    std::string text = policy.Document();
    for (std::size_t at; (at = text.find("<signature></signature>")) != text.npos;) text.erase(at, 23);
    WriteDocument(text);
    Own(authority.Issue("signer", ""));
    const TraceLines trace;
    PolicyHeader::SignData(HeaderFile(), kSigner);
    EXPECT_FALSE(trace.Contains("Sign operation will overwrite"));
    EXPECT_FALSE(trace.Contains("Signatures found in policy header."));
    Loaded().GetData(1, data);
    EXPECT_EQ(data.GetLength(), 0u);
}

TEST_F(Signing, SaysWhatItWouldReplaceAlsoWhenThereIsNothingToSign) {
    policy.data.clear();
    std::string text = policy.Document();
    text.insert(text.find("</certificate>"), "Y2VydA==");
    WriteDocument(text);
    const TraceLines trace;
    Refused<PolicyHeaderException>({43});
    EXPECT_TRUE(trace.Contains("Sign operation will overwrite"));
}

TEST_F(Signing, AsManySignaturesAsDataFilesAreLeftSoThatTheDocumentCanBeRewritten) {
    policydocs::Doc doc;
    doc.files =
        "<data><file_name>one</file_name><encoding>e</encoding><checksum>c1</checksum><signature>AAAA</signature>"
        "<signature>BBBB</signature><signature>CCCC</signature><file_name>two</file_name><checksum>c2</checksum></"
        "data>";
    WriteDocument(doc.Text());
    EXPECT_THROW(policydocs::Rewrite(Document(), policydocs::Parse(Document())), PolicyHeaderException);
    Own(authority.Issue("signer", ""));
    PolicyHeader::SignData(HeaderFile(), kSigner);
    EXPECT_EQ(Count(Document(), "<signature>"), 2);
    EXPECT_NO_THROW(policydocs::Rewrite(Document(), policydocs::Parse(Document())));
    EXPECT_EQ(Loaded().GetDataFileChecksum(0), "c1");
    EXPECT_EQ(Loaded().GetDataFileChecksum(1), "c2");
}

TEST_F(Signing, TouchesNothingOfTheDocumentButSignaturesAndCertificate) {
    for (const char* nameSpace :
         {"http://lum.tessel.com/xmlns/conf/2003/04", "http://lum.tessel.com/xmlns/conf/2019/11"}) {
        policydocs::Doc doc;
        doc.nameSpace = nameSpace;
        doc.files =
            "<data><file_name>one</file_name><encoding>text/plain</encoding><checksum>c1</checksum>"
            "<signature>c2ln</signature></data>";
        doc.inIds = "<other_id>o1</other_id>";
        doc.inPolicy = "<extra a=\"1\" xmlns:x=\"urn:x\"><x:deep x:b=\"&lt;2\">kept &amp; whole</x:deep></extra>";
        doc.inHeader = "<tail/>";
        WriteDocument(doc.Text());
        Own(authority.Issue("signer", ""));
        PolicyHeader::SignData(HeaderFile(), kSigner);
        // The very document that a rewrite gives whose source has other signatures and another certificate.
        const PolicyHeader header = policydocs::Parse(Document());
        EXPECT_EQ(Document(), policydocs::Rewrite(doc.Text(), header));
        EXPECT_THAT(Document(), HasSubstr(std::string("xmlns=\"") + nameSpace + "\""));
        EXPECT_THAT(Document(), HasSubstr("kept &amp; whole<"));
        EXPECT_THAT(Document(), HasSubstr("<other_id>o1</other_id>"));
        EXPECT_THAT(Document(), HasSubstr("<checksum>c1</checksum>"));
        EXPECT_EQ(header.GetOwner(), "operator");
        EXPECT_EQ(header.GetDescription(), "A policy");
    }
}

TEST_F(Signing, TouchesNoDataFile) {
    Own(authority.Issue("signer", ""));
    const auto before = fs::last_write_time(Folder() / "one");
    PolicyHeader::SignData(HeaderFile(), kSigner);
    EXPECT_EQ(fs::last_write_time(Folder() / "one"), before);
    EXPECT_EQ(ReadText(Folder() / "one"), "the first content");
    EXPECT_EQ(ReadText(Folder() / "two"), "");
}

TEST_F(Signing, LeavesTheDocumentInItsPlaceWithItsModeAndItsLinks) {
    Own(authority.Issue("signer", ""));
    fs::permissions(HeaderPath(), static_cast<fs::perms>(0604));
    fs::create_hard_link(HeaderPath(), Folder() / "link");
    PolicyHeader::SignData(HeaderFile(), kSigner);
    EXPECT_EQ(ModeOf(HeaderPath()), 0604u);
    EXPECT_EQ(ReadText(Folder() / "link"), Document());
    EXPECT_EQ(Count(Document(), "<signature></signature>"), 0);
}

TEST_F(Signing, ANameThatLeavesTheFolderNamesNoDataFileToSign) {
    policy.data = {{"../outside", "secret"}};
    policy.WriteFiles(Folder().string());
    Own(authority.Issue("signer", ""));
    Refused<IOException_t>({46});
}

}  // namespace
}  // namespace LumConf
