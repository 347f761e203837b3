// The parameter interface's messages, byte for byte: every command and notification as
// its struct writes it, against the bytes the message tables give written out field by
// field here, and read back from those bytes; every command cut short fails to read;
// fields that cannot be written are reported and left out.

#include "Audio/AudioParamTestSupport.h"

#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioPreset.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Other/CParamInterfaceMessages.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// ---- the reference: the tables' fields spelt out --------------------------------------

CBytes message(const char* name)
{
    // The name goes in first, as a 32-bit little-endian length followed by its characters without
    // a terminator, so "unlisten-param" takes 4 + 14 = 18 bytes. Callers then chain the payload
    // fields onto the returned object, and the order of those calls is the order of the bytes.
    CBytes bytes;
    bytes.str(name);
    return bytes;
}

// A float value-change block: group, first element, element count, resize, element size,
// data type, single group, single element, then the values.
CBytes changeBlock(int32_t group, int32_t first, int32_t count, bool resize, int32_t elementSize,
                   const std::vector<double>& values)
{
    // Eight 32-bit fields make 32 bytes and each value adds 8, so a block of three values is 56
    // bytes long. The data type and both single flags are fixed at 0. The caller has to pass as
    // many values as count times elementSize gives, as the blocks here do with 3 times 1.
    CBytes bytes;
    bytes.i32(group).i32(first).i32(count).i32(resize ? 1 : 0).i32(elementSize).i32(0).i32(0).i32(0);
    for (double v : values)
        bytes.f64(v);
    return bytes;
}

// A preset: name, entry count, each entry's name and byte block (entries in name order).
CBytes presetRecord(const std::string& name, const std::vector<std::pair<std::string, Bytes>>& entries)
{
    // The count comes from the vector and the entries are written in the order given, so a caller
    // has to list them already sorted by name. An empty vector gives the preset's name and a count
    // of 0, which is the form expected for "Flat".
    CBytes bytes;
    bytes.str(name).i32(int32_t(entries.size()));
    for (const auto& [entryName, block] : entries)
        bytes.str(entryName).data(block);
    return bytes;
}

// These entries have to stay equal to those the Fixtures constructor puts into its warm preset,
// since one side is compared with the other. The empty block of "mix" covers an entry of zero
// length.
const std::vector<std::pair<std::string, Bytes>> kWarmEntries = {{"drive", {1, 2, 3}}, {"mix", {}}};

// ---- the code's side ----------------------------------------------------------------

struct Fixtures
{
    Fixtures()
    {
        warm.setName("Warm");
        warm.entry("drive").assign("\x01\x02\x03", 3);
        // Asking for an entry by a new name is enough to create it. It is left unassigned on
        // purpose of the comparison: the expected text "mix:0" needs an entry that exists and
        // holds no bytes.
        warm.entry("mix");
        bank.setName("Factory");
        bank.addPresetCopy(warm);
        // A preset with a name and no entries, so that the bank's message also contains a record
        // whose entry count is 0.
        bank.addPreset()->setName("Flat");
        change.group = 1;
        change.elementStart = 2;
        change.elementCount = 3;
        change.resize = true;
        // The change takes its values from the array in this same object, so a Fixtures has to
        // stay in place while its change is in use. The tests keep it as a local and hand it on by
        // reference.
        change.values = values;
    }

    CAudioPreset warm;
    CAudioPresetBank bank;
    double values[3] = {0.25, 0.5, 0.75};
    CAudioParamChange change;
};

Bytes encoded(const std::function<void(CDataBuffer&)>& write)
{
    // Each call starts from an empty buffer, so the result holds the bytes of this one write and
    // can be compared as a whole message.
    CDataBuffer out;
    write(out);
    return bytesOf(out);
}

std::string text(const CString& s)
{
    return utf8(s);
}

std::string describe(const CAudioParamChange& c)
{
    // Gives a change as one comparable line, for example "g1 s2 n3 r1 e1 [0.25 0.5 0.75]" for
    // group 1, start 2, three elements, resize set and an element size of 1. The sender is not
    // part of the text, so a test that cares about it has to compare it separately.
    std::ostringstream out;
    out << "g" << c.group << " s" << c.elementStart << " n" << c.elementCount << " r" << c.resize << " e"
        << c.layout.elementSize << " [";
    for (int64_t i = 0; i < c.valueCount(); ++i)
        out << (i ? " " : "") << c.values[i];
    out << "]";
    return out.str();
}

std::string describe(const CAudioPreset& p)
{
    std::ostringstream out;
    out << text(p.name()) << "{";
    // The walk follows the map's own order, which puts "drive" before "mix". Entries appear with
    // their size and not their content, so the three bytes 1, 2, 3 read as "drive:3;".
    for (const auto* node = p.entries().first(); node; node = CAudioPreset::EntryMap::next(node))
        out << text(node->key) << ":" << node->value.size() << ";";
    out << "}";
    return out.str();
}

std::string describe(const CStringArray& texts)
{
    std::string out = "[";
    // The separator goes in front of each text but the first, so two labels give "[a|b]" and an
    // empty array gives "[]".
    for (int i = 0; i < texts.count(); ++i)
        out += (i ? "|" : "") + text(texts[i]);
    return out + "]";
}

// A reader over a message, positioned behind its name, which must be the expected one.
struct PayloadReader
{
    // Reading the name here leaves the reader at the first payload field, which is where the
    // message structs start reading. The bytes must therefore hold the complete name even when the
    // rest is cut. The checks are EXPECTs because gtest's ASSERT macros cannot be used in a
    // constructor.
    PayloadReader(const Bytes& bytes, const char* name) : reader(bytes.data(), int32_t(bytes.size()))
    {
        CString read;
        EXPECT_EQ(takeMessage(reader.readString(read)), "");
        EXPECT_EQ(text(read), name);
    }
    CMemoryReader reader;
};

// Reads a command with the code's struct and describes its fields; "error: ..." when the
// read fails.
using Decode = std::function<std::string(CInputStream&)>;

template <class Message, class Describe>
Decode decodeWith(Describe describeFields)
{
    // Each call reads into a new Message, so no field can survive from an earlier read and hide
    // one that was not filled. The message type needs a default constructor and a read that takes
    // just the stream; a null result from read means success, and then the fields are described.
    return [describeFields](CInputStream& in) -> std::string {
        Message m;
        if (CErrorList* error = m.read(in))
            return "error: " + takeMessage(error);
        return describeFields(m);
    };
}

struct CommandCase
{
    const char* name;
    // Receives the Fixtures as a parameter because the commands that carry a change or a preset
    // take it from there; the others ignore it.
    std::function<void(CDataBuffer&, Fixtures&)> write;
    // The complete message, name included. It serves both ways: as the result the writer must
    // produce and as the input the reader is given.
    CBytes expected;
    // Expects a stream already positioned behind the name, as PayloadReader leaves it.
    Decode decode;
    std::string fields;
};

std::vector<CommandCase> commandCases()
{
    // Joins whole numbers with single spaces: ids(7, -1, 3) gives "7 -1 3". The text built so far
    // being empty is what marks the first number. The decoders that use this helper capture it by
    // value, since they are called after this function has returned and its locals are gone.
    auto ids = [](auto... v) {
        std::string out;
        ((out += (out.empty() ? "" : " ") + std::to_string(v)), ...);
        return out;
    };
    // Each row holds the writer's call, the same fields spelt out as bytes, a decoder and the text
    // it should give. Neighbouring fields mostly have different values, so that two fields swapped
    // in a writer or a reader change the result. A new command needs a row here and a higher count
    // in EveryCommandMatchesItsTable.
    std::vector<CommandCase> cases = {
        {"create-undo-data",
         [](CDataBuffer& o, Fixtures&) { CCreateUndoDataMessage::write(o, 65537, "Drive", true, -1); },
         message("create-undo-data").i32(65537).str("Drive").i32(1).i32(-1),
         decodeWith<CCreateUndoDataMessage>([](auto& m) {
             return std::to_string(m.undoId) + " " + text(m.title) + " " + std::to_string(m.mergeable) + " " +
                    std::to_string(m.mergeKey);
         }),
         "65537 Drive 1 -1"},
        {"remove-undo-data", [](CDataBuffer& o, Fixtures&) { CRemoveUndoDataMessage::write(o, 3); },
         message("remove-undo-data").i32(3),
         decodeWith<CRemoveUndoDataMessage>([=](auto& m) { return ids(m.undoId); }), "3"},
        {"submit-undo-data", [](CDataBuffer& o, Fixtures&) { CSubmitUndoDataMessage::write(o, 4, "Mix 50 %"); },
         message("submit-undo-data").i32(4).str("Mix 50 %"),
         decodeWith<CSubmitUndoDataMessage>([](auto& m) { return std::to_string(m.undoId) + " " + text(m.title); }),
         "4 Mix 50 %"},
        {"request-undo-history", [](CDataBuffer& o, Fixtures&) { CRequestUndoHistoryMessage::write(o, 2); },
         message("request-undo-history").i32(2),
         decodeWith<CRequestUndoHistoryMessage>([=](auto& m) { return ids(m.clientId); }), "2"},
        {"set-undo-history-pos", [](CDataBuffer& o, Fixtures&) { CSetUndoHistoryPosMessage::write(o, 5); },
         message("set-undo-history-pos").i32(5),
         decodeWith<CSetUndoHistoryPosMessage>([=](auto& m) { return ids(m.position); }), "5"},
        {"listen-param", [](CDataBuffer& o, Fixtures&) { CListenParamMessage::write(o, "plugin.gain", 131073); },
         message("listen-param").str("plugin.gain").i32(131073),
         decodeWith<CListenParamMessage>([](auto& m) { return text(m.paramName) + " " + std::to_string(m.listenerId); }),
         "plugin.gain 131073"},
        {"unlisten-param", [](CDataBuffer& o, Fixtures&) { CUnlistenParamMessage::write(o, 65539); },
         message("unlisten-param").i32(65539),
         decodeWith<CUnlistenParamMessage>([=](auto& m) { return ids(m.listenerId); }), "65539"},
        {"change-param", [](CDataBuffer& o, Fixtures& f) { CChangeParamMessage::write(o, 7, -1, f.change); },
         message("change-param").i32(7).i32(-1).append(changeBlock(1, 2, 3, true, 1, {0.25, 0.5, 0.75})),
         [](CInputStream& in) -> std::string {
             // This command cannot go through decodeWith because its read takes a sender as a
             // second argument. It keeps to the same "error: " prefix, which the test with the cut
             // messages looks for.
             CChangeParamMessage m;
             int sender = 0;
             if (CErrorList* error = m.read(in, &sender))
                 return "error: " + takeMessage(error);
             // The sender is not among the bytes of the message; it is the pointer the reading
             // side passes in. The address of a local is enough, as it is compared and not
             // followed.
             EXPECT_EQ(m.change.sender, &sender);
             return std::to_string(m.listenerId) + " " + std::to_string(m.undoId) + " " + describe(m.change);
         },
         "7 -1 g1 s2 n3 r1 e1 [0.25 0.5 0.75]"},
        {"reset-param", [](CDataBuffer& o, Fixtures&) { CResetParamMessage::write(o, 7, -1, 3, 9, true); },
         message("reset-param").i32(7).i32(-1).i32(3).i32(9).i32(1),
         decodeWith<CResetParamMessage>(
             [=](auto& m) { return ids(m.listenerId, m.group, m.element, m.undoId, int(m.firstElement)); }),
         "7 -1 3 9 1"},
        {"listen-registry",
         [](CDataBuffer& o, Fixtures&) { CListenRegistryMessage::write(o, "plugin.registry", 65537); },
         message("listen-registry").str("plugin.registry").i32(65537),
         decodeWith<CListenRegistryMessage>(
             [](auto& m) { return text(m.registryName) + " " + std::to_string(m.listenerId); }),
         "plugin.registry 65537"},
        {"unlisten-registry", [](CDataBuffer& o, Fixtures&) { CUnlistenRegistryMessage::write(o, 65537); },
         message("unlisten-registry").i32(65537),
         decodeWith<CUnlistenRegistryMessage>([=](auto& m) { return ids(m.listenerId); }), "65537"},
        {"set-current-program", [](CDataBuffer& o, Fixtures&) { CSetCurrentProgramMessage::write(o, 1, 12); },
         message("set-current-program").i32(1).i32(12),
         decodeWith<CSetCurrentProgramMessage>([=](auto& m) { return ids(m.listenerId, m.index); }), "1 12"},
        {"rename-preset", [](CDataBuffer& o, Fixtures&) { CRenamePresetMessage::write(o, 1, 2, "Crunch"); },
         message("rename-preset").i32(1).i32(2).str("Crunch"),
         decodeWith<CRenamePresetMessage>([=](auto& m) { return ids(m.listenerId, m.index) + " " + text(m.name); }),
         "1 2 Crunch"},
        {"activate-factory-preset", [](CDataBuffer& o, Fixtures&) { CActivateFactoryPresetMessage::write(o, 1, 6); },
         message("activate-factory-preset").i32(1).i32(6),
         decodeWith<CActivateFactoryPresetMessage>([=](auto& m) { return ids(m.listenerId, m.index); }), "1 6"},
        {"activate-preset", [](CDataBuffer& o, Fixtures& f) { CActivatePresetMessage::write(o, 1, -1, f.warm); },
         message("activate-preset").i32(1).i32(-1).append(presetRecord("Warm", kWarmEntries)),
         decodeWith<CActivatePresetMessage>(
             [=](auto& m) { return ids(m.listenerId, m.group) + " " + describe(m.preset); }),
         "1 -1 Warm{drive:3;mix:0;}"},
        {"request-preset", [](CDataBuffer& o, Fixtures&) { CRequestPresetMessage::write(o, 1, 42, true, -1, 2); },
         message("request-preset").i32(1).i32(42).i32(1).i32(-1).i32(2),
         decodeWith<CRequestPresetMessage>(
             [=](auto& m) { return ids(m.listenerId, m.tag, int(m.factory), m.index, m.group); }),
         "1 42 1 -1 2"},
        {"request-bank", [](CDataBuffer& o, Fixtures&) { CRequestBankMessage::write(o, 1, 43, false); },
         message("request-bank").i32(1).i32(43).i32(0),
         decodeWith<CRequestBankMessage>([=](auto& m) { return ids(m.listenerId, m.tag, int(m.factory)); }),
         "1 43 0"},
        {"set-default-preset", [](CDataBuffer& o, Fixtures& f) { CSetDefaultPresetMessage::write(o, 1, f.warm); },
         message("set-default-preset").i32(1).append(presetRecord("Warm", kWarmEntries)),
         decodeWith<CSetDefaultPresetMessage>(
             [=](auto& m) { return ids(m.listenerId) + " " + describe(m.preset); }),
         "1 Warm{drive:3;mix:0;}"},
        {"activate-default-preset", [](CDataBuffer& o, Fixtures&) { CActivateDefaultPresetMessage::write(o, 1); },
         message("activate-default-preset").i32(1),
         decodeWith<CActivateDefaultPresetMessage>([=](auto& m) { return ids(m.listenerId); }), "1"},
        {"exchange-shadow-preset", [](CDataBuffer& o, Fixtures&) { CExchangeShadowPresetMessage::write(o, 2); },
         message("exchange-shadow-preset").i32(2),
         decodeWith<CExchangeShadowPresetMessage>([=](auto& m) { return ids(m.listenerId); }), "2"},
        {"update-shadow-preset", [](CDataBuffer& o, Fixtures&) { CUpdateShadowPresetMessage::write(o, 3); },
         message("update-shadow-preset").i32(3),
         decodeWith<CUpdateShadowPresetMessage>([=](auto& m) { return ids(m.listenerId); }), "3"},
    };
    return cases;
}

} // namespace

TEST(ParamInterfaceMessages, UnlistenParamIsTwentyTwoBytes)
{
    CDataBuffer out;
    CUnlistenParamMessage::write(out, 65539); // client 1, its third parameter listener
    // Written as literal bytes, without the CBytes builder, so this test also pins what the
    // builder is assumed to do: the length 14 as 0E 00 00 00, then the letters, then 65539 as 03
    // 00 01 00. That makes 4 + 14 + 4 = 22 bytes.
    const Bytes expected = {0x0E, 0x00, 0x00, 0x00, 'u', 'n', 'l', 'i', 's', 't', 'e',
                            'n',  '-',  'p',  'a',  'r', 'a', 'm', 0x03, 0x00, 0x01, 0x00};
    EXPECT_EQ(bytesOf(out), expected);
    // 65539 is 1 * 65536 + 3, so the client number sits above the low 16 bits and the listener's
    // own number within them.
    EXPECT_EQ(clientOfId(65539), 1);
    // The id -1 has to stay -1 and must not turn into the number of a client.
    EXPECT_EQ(clientOfId(-1), -1);
}

TEST(ParamInterfaceMessages, EveryCommandMatchesItsTable)
{
    const std::vector<CommandCase> cases = commandCases();
    // Fixes the number of rows, so that one dropped from the table is noticed; the loop alone
    // would pass without it.
    EXPECT_EQ(cases.size(), 21u);
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New fixtures for each row, so that a write which altered them could not affect the next
        // one.
        Fixtures f;
        EXPECT_EQ(encoded([&](CDataBuffer& o) { c.write(o, f); }), c.expected.bytes);
        // The reader is given the reference bytes and not the writer's output. A mistake made
        // alike in writing and reading would cancel out in a round trip, but shows here.
        PayloadReader payload(c.expected.bytes, c.name);
        EXPECT_EQ(c.decode(payload.reader), c.fields);
        // The position counts from the start of the message, name included, so after a full read
        // it equals the message's size. A smaller value means that fields at the end were left
        // unread, which the description alone might not reveal.
        uint64_t position = 0;
        EXPECT_EQ(takeMessage(payload.reader.getPosition(position)), "");
        EXPECT_EQ(position, c.expected.bytes.size()) << "reads exactly its fields";
    }
}

TEST(ParamInterfaceMessages, EveryCommandCutShortFailsToRead)
{
    for (const CommandCase& c : commandCases()) {
        SCOPED_TRACE(c.name);
        const Bytes& full = c.expected.bytes;
        // Cutting starts right behind the name, 4 length bytes plus its letters, because
        // PayloadReader needs the name whole. For "unlisten-param" that is 18, so the 22-byte
        // message is tried at 18, 19, 20 and 21 bytes. The full size is left out, since that read
        // succeeds.
        const size_t nameEnd = 4 + std::string(c.name).size();
        for (size_t cut = nameEnd; cut < full.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            const Bytes part(full.begin(), full.begin() + std::ptrdiff_t(cut));
            PayloadReader payload(part, c.name);
            // Searching backwards from position 0 can match at the very start and nowhere else, so
            // a result of 0 means that the text begins with "error: ".
            EXPECT_EQ(c.decode(payload.reader).rfind("error: ", 0), 0u);
        }
    }
}

TEST(ParamInterfaceMessages, TextBeyondTheStreamLimitIsRefused)
{
    // 61,441 bytes: one more than a stream string may hold.
    const std::string longTitle(61441, 't');
    // The reference builder has no such limit, so it can produce a message that the code's own
    // writer would not.
    CBytes forged = message("submit-undo-data").i32(4).str(longTitle);
    PayloadReader payload(forged.bytes, "submit-undo-data");
    CSubmitUndoDataMessage m;
    EXPECT_NE(takeMessage(m.read(payload.reader)), "");

    // Writing such a title reports it and leaves the field out; the rest is still written.
    CRecordingConsole console;
    CDataBuffer out;
    CCreateUndoDataMessage::write(out, 9, CString(longTitle.c_str()), false, -1);
    // The title vanishes completely, its length field too: the flag 0 and the key -1 follow
    // directly after the id 9. The message is 4 + 16 + 3 * 4 = 32 bytes long.
    EXPECT_EQ(bytesOf(out), message("create-undo-data").i32(9).i32(0).i32(-1).bytes);
    // Stops the test when nothing was reported, because the next line takes the first element of
    // the list.
    ASSERT_FALSE(console.lines().empty());
    EXPECT_NE(console.lines()[0].find("String length 61441 too long"), std::string::npos);
}

TEST(ParamInterfaceMessages, UndoHistoryAndRegistryNotifications)
{
    CStringArray labels;
    labels.add("Undo history start");
    labels.add("Drive");
    CStringArray names;
    names.add("Init");
    names.add("Crunch");
    names.add("Warm");

    struct Case
    {
        const char* name;
        // Filled while the array below is built, so the labels, names and fixtures that the
        // writers use must be set up before it.
        Bytes written;
        CBytes expected;
    };
    Fixtures f;
    // The blocks after the loop pick rows 0, 1 and 3 by index, so a new row belongs at the end. In
    // "registry-data" the third number is the kind, 1 for a preset and 0 for a bank, and the
    // record follows it without a length of its own.
    const Case cases[] = {
        {"history", encoded([&](CDataBuffer& o) { CUpdateUndoHistoryMessage::write(o, 1, labels); }),
         message("update-undo-history").i32(1).i32(2).str("Undo history start").str("Drive")},
        {"registry", encoded([&](CDataBuffer& o) { CUpdateRegistryMessage::write(o, 65537, 0, "222l", 2, names); }),
         message("update-registry").i32(65537).i32(0).str("222l").i32(2).i32(3).str("Init").str("Crunch").str("Warm")},
        {"preset data", encoded([&](CDataBuffer& o) { CRegistryDataMessage::writePreset(o, 1, 42, &f.warm); }),
         message("registry-data").i32(1).i32(42).i32(1).append(presetRecord("Warm", kWarmEntries))},
        {"bank data", encoded([&](CDataBuffer& o) { CRegistryDataMessage::writeBank(o, 1, 43, &f.bank); }),
         message("registry-data").i32(1).i32(43).i32(0).str("Factory").i32(2)
             .append(presetRecord("Warm", kWarmEntries)).append(presetRecord("Flat", {}))},
        // A preset or bank the registry could not make: the message ends after the kind.
        {"no preset", encoded([&](CDataBuffer& o) { CRegistryDataMessage::writePreset(o, 1, 44, nullptr); }),
         message("registry-data").i32(1).i32(44).i32(1)},
        {"no bank", encoded([&](CDataBuffer& o) { CRegistryDataMessage::writeBank(o, 1, 45, nullptr); }),
         message("registry-data").i32(1).i32(45).i32(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.written, c.expected.bytes);
    }

    // Read back from the reference bytes.
    {
        // Position 1 is followed by a count of 2 and then the two labels; the count itself shows
        // up as the length of the list read.
        PayloadReader payload(cases[0].expected.bytes, "update-undo-history");
        CUpdateUndoHistoryMessage m;
        EXPECT_EQ(takeMessage(m.read(payload.reader)), "");
        EXPECT_EQ(m.position, 1);
        EXPECT_EQ(describe(m.labels), "[Undo history start|Drive]");
    }
    {
        PayloadReader payload(cases[1].expected.bytes, "update-registry");
        CUpdateRegistryMessage m;
        // This message is read in two steps on the same reader. The listener id comes first in the
        // bytes, so readBody must follow readListenerId; in the other order it would take the id
        // for the kind.
        EXPECT_EQ(takeMessage(m.readListenerId(payload.reader)), "");
        EXPECT_EQ(m.listenerId, 65537);
        EXPECT_EQ(takeMessage(m.readBody(payload.reader)), "");
        EXPECT_EQ(m.kind, CUpdateRegistryMessage::kSessionKind);
        EXPECT_EQ(text(m.registryId), "222l");
        EXPECT_EQ(m.currentIndex, 2);
        EXPECT_EQ(describe(m.names), "[Init|Crunch|Warm]");
    }
    {
        PayloadReader payload(cases[3].expected.bytes, "registry-data");
        CRegistryDataMessage m;
        // The head is the listener id, the tag and the kind. It leaves the reader at the start of
        // the record, so the bank loads itself from the same stream and the kind tells the caller
        // which type to load.
        EXPECT_EQ(takeMessage(m.readHead(payload.reader)), "");
        EXPECT_EQ(m.listenerId, 1);
        EXPECT_EQ(m.tag, 43);
        EXPECT_EQ(m.kind, CRegistryDataMessage::kBankKind);
        CAudioPresetBank bank;
        EXPECT_EQ(takeMessage(bank.load(payload.reader)), "");
        // An ASSERT, because the next line dereferences the first preset.
        ASSERT_EQ(bank.presetCount(), 2);
        EXPECT_EQ(describe(*bank.preset(0)), "Warm{drive:3;mix:0;}");
    }
}

TEST(ParamInterfaceMessages, StringListCountsOutOfRange)
{
    struct Case
    {
        const char* name;
        CBytes bytes;
        bool fails;
        std::string labels;
    };
    // The negative count ends the read without an error and leaves "left" in the stream. The count
    // of 1000000 is followed by two strings: both are read, the third attempt finds no data, and
    // the read reports an error.
    const Case cases[] = {
        {"negative count reads none", message("update-undo-history").i32(0).i32(-3).str("left"), false, "[]"},
        {"zero count",                message("update-undo-history").i32(0).i32(0), false, "[]"},
        {"count beyond the message",  message("update-undo-history").i32(0).i32(1000000).str("a").str("b"), true,
         "[a|b]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PayloadReader payload(c.bytes.bytes, "update-undo-history");
        CUpdateUndoHistoryMessage m;
        EXPECT_EQ(!takeMessage(m.read(payload.reader)).empty(), c.fails);
        // Checked after a failed read as well: the labels read before the error stay in the list,
        // so a caller has to look at the error and not at the list to know whether it is complete.
        EXPECT_EQ(describe(m.labels), c.labels);
    }
}

// The test with the parameter info needs this fixture's base, and gtest does not let TEST and
// TEST_F share one suite name, hence a suite of its own.
class ParamInterfaceInfoMessage : public AudioSharedTreeTest
{
};

TEST_F(ParamInterfaceInfoMessage, InfoAndValuesPartsAreOptional)
{
    CAudioParamInfo info;
    setUpInfo(info, CAudioParamLayout{1, kAudioParamDataFloat, false, false}, {"cvt.linear"}, {{0.0, 1.0}});
    // The info is saved on its own to get the bytes expected inside the message. The test thus
    // checks that the message embeds the info exactly as it saves itself, and leaves the info's
    // own format out of the comparison.
    CWriteSeqBuffer infoBytes;
    ASSERT_EQ(takeMessage(info.save(infoBytes)), "");

    Fixtures f;
    // This constant has the value 9999, as the expected block below spells out; it takes the place
    // of an ordinary group number.
    f.change.group = CAudioParamChange::kLayoutGroup;
    f.change.elementStart = 0;

    struct Case
    {
        const char* name;
        const CAudioParamInfo* info;
        const CAudioParamChange* values;
        CBytes expected;
    };
    // Each part has a 32-bit flag in front, 1 when the part follows and 0 when it does not. The
    // message with neither part therefore still carries two zeros after the listener id.
    const Case cases[] = {
        {"neither", nullptr, nullptr, message("update-param-info").i32(65537).i32(0).i32(0)},
        {"info only", &info, nullptr,
         message("update-param-info").i32(65537).i32(1).append(CBytes{written(infoBytes)}).i32(0)},
        {"both", &info, &f.change,
         message("update-param-info").i32(65537).i32(1).append(CBytes{written(infoBytes)}).i32(1)
             .append(changeBlock(9999, 0, 3, true, 1, {0.25, 0.5, 0.75}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encoded([&](CDataBuffer& o) { CUpdateParamInfoMessage::write(o, 65537, c.info, c.values); }),
                  c.expected.bytes);

        PayloadReader payload(c.expected.bytes, "update-param-info");
        CUpdateParamInfoMessage m;
        // The three reads share one reader and must run in the order of the bytes: listener id,
        // info, values. The info has to be read even by a caller that does not want it, since its
        // end is where the flag for the values begins.
        EXPECT_EQ(takeMessage(m.readListenerId(payload.reader)), "");
        EXPECT_EQ(m.listenerId, 65537);
        bool hasInfo = false;
        // Starts as null and must still be null after reading a message without info. When there
        // is one, readInfo supplies the object and the test deletes it further down.
        CAudioParamInfo* slot = nullptr;
        EXPECT_EQ(takeMessage(CUpdateParamInfoMessage::readInfo(payload.reader, hasInfo, slot)), "");
        EXPECT_EQ(hasInfo, c.info != nullptr);
        EXPECT_EQ(slot != nullptr, c.info != nullptr);
        // Null is the expected result for the first row, so the comparison of the layouts runs
        // just for the rows with an info.
        if (slot) {
            EXPECT_EQ(slot->layout(), info.layout());
        }
        delete slot;
        EXPECT_EQ(takeMessage(m.readValues(payload.reader, nullptr)), "");
        EXPECT_EQ(m.hasValues, c.values != nullptr);
        if (c.values) {
            EXPECT_EQ(describe(m.change), "g9999 s0 n3 r1 e1 [0.25 0.5 0.75]");
        }
    }
}

TEST(ParamInterfaceMessages, UpdateParamCarriesTheChange)
{
    Fixtures f;
    // The listener id 131074 is 2 * 65536 + 2, which is why client 2 is expected below. The change
    // follows without a flag in front, unlike the values in "update-param-info".
    const CBytes expected = message("update-param").i32(131074).append(changeBlock(1, 2, 3, true, 1, {0.25, 0.5, 0.75}));
    EXPECT_EQ(encoded([&](CDataBuffer& o) { CUpdateParamMessage::write(o, 131074, f.change); }), expected.bytes);

    PayloadReader payload(expected.bytes, "update-param");
    CUpdateParamMessage m;
    EXPECT_EQ(takeMessage(m.readListenerId(payload.reader)), "");
    EXPECT_EQ(m.listenerId, 131074);
    EXPECT_EQ(clientOfId(m.listenerId), 2);
    // Takes up the stream right behind the listener id, so it depends on readListenerId having run
    // before it.
    EXPECT_EQ(takeMessage(m.readValues(payload.reader, nullptr)), "");
    EXPECT_EQ(describe(m.change), "g1 s2 n3 r1 e1 [0.25 0.5 0.75]");
}
