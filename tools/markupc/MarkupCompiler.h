#pragma once
// The markup compiler: turns a markup source (XML text) into the compiled document the
// framework's loader reads. Used at build time by zek_markupc; the plug-in itself never
// parses XML.
//
// How a markup source is written
// ------------------------------
// - Plain XML 1.0, read without namespace processing: "audio:param" or "ui:knob" is an
//   element's tag exactly as written, and "xmlns..." attributes are ordinary attributes.
// - The root element stands for the object the document is loaded into: its attributes
//   become that object's attributes and its children its children. Its tag is not
//   stored (the root tag field is 0, the empty string's id). A "name" on the root is
//   ignored: the loading object already has its name.
// - Every other element becomes one child record. The XML attribute "name" is the
//   child's name and never an attribute. Without it the name is the tag's text after its
//   last ':' ("ui:window-opener" gets the name "window-opener"), so the usual one-of-a-
//   kind children need no name; the object tree makes repeated names unique itself.
// - An element whose tag is "template" is a template: its "class" attribute (required,
//   not empty) is the type tag of the objects made from it and is not stored as an
//   attribute; its other attributes and its children form the template's body. Its name
//   is "name" as usual and, when "name" is absent, the class tag itself, because
//   templates are looked up by their class tag ("ui:update-timer-group").
// - An attribute whose value is "false" or empty is left out: the object reads its
//   default either way. A "false" is most often meant as an off switch, which it is not
//   where the default is on ("is-vertical" of a parameter controller), so every
//   attribute written "false" gets a warning: write "0" for an attribute that must be
//   off, or leave the attribute out. Every other value is stored as written after XML's own
//   decoding (entities, character references); "{...}" references are text to the
//   compiler and reach the object verbatim.
// - Text inside an element becomes a child with the tag and name "content" whose
//   attribute "value" holds the text verbatim. Each run of text between two child
//   elements is its own "content" child, in document order among the element children;
//   runs of whitespace only (indentation) are dropped. Comments and processing
//   instructions are dropped.
//
// The compiled document
// ---------------------
// Little-endian throughout. A string table: the number of strings N (u32), the block
// size S (u32), N offsets (u32, counted from byte 8), then the strings, UTF-8, each
// ended by one zero byte. Every string is stored once; string 0 is the empty string;
// ids follow the order in which the compiler first writes a string, while the text is
// stored in ascending byte order. Then the root tag id (u32) and the root node. A node
// is a kind byte (0 element, 1 template). An element node: attribute count (u16),
// {name id, value id} pairs (u16 each) in document order, child count (u16), children
// as {tag id (u16), name id (u16), node}. A template node: class tag id (u16), body
// length (u32), body: the class tag id again as u32, then an element node.
//
// Limits of the format: at most 65,536 strings (16-bit ids), 65,535 attributes and
// 65,535 children per element (16-bit counts), sizes below 4 GiB.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zek::markupc {

struct MarkupCompileResult
{
    std::vector<std::uint8_t> bytes;   // the compiled document; empty on failure
    std::string error;                 // why compiling failed ("line L, column C: ..."); empty on success
    std::vector<std::string> warnings; // "line L: ...", in document order; the document compiles all the same

    bool ok() const { return error.empty(); }
};

// Compiles one markup source. Malformed XML, a template without a class tag and counts
// or sizes beyond the format's fields fail with a message and no bytes.
MarkupCompileResult compileMarkup(std::string_view xmlText);

} // namespace zek::markupc
