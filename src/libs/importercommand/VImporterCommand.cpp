/*
 * Turns an importer command into a program's argument list and back. Both directions walk the same
 * per-kind layout of switch descriptors, which reach the fields through member pointers, so writer
 * and reader agree on each switch's position. Parsing checks the fixed leading arguments, then the
 * quality, then as many switches as are present, and stops at the first bad value.
 */
#include "VImporterCommand.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace
{

using Command = VImporterCommand;
using Kind = VImporterCommand::Kind;
using Problem = VImporterCommand::Problem;

// One switch: a "1"/"0" flag, a whole number up to a highest value, or a text.
struct Switch {
    // Used for the error text only; it is not part of the argument list.
    const char* name;
    // Exactly one of flag, number and text is set in each descriptor below. The code tests two of
    // them and takes the third for granted, so a descriptor with none set would go through a null
    // member pointer.
    bool Command::*flag = nullptr;
    int Command::*number = nullptr;
    int highest = 0;
    std::string Command::*text = nullptr;
};

const Switch kAccurate{"accurate tessellation", &Command::accurateTessellation};
const Switch kAnimationFile{"animation file", nullptr, nullptr, 0, &Command::animationFile};
const Switch kNurbs{"NURBS data", &Command::includeNurbs};
const Switch kGroupBy{"group by", nullptr, &Command::groupBy, Command::kHighestGroupBy};
const Switch kSeparateMaterials{"materials by layer", &Command::separateMaterials};
const Switch kKeepParts{"keep parts", &Command::keepParts};
const Switch kComputeNormals{"compute normals", &Command::computeNormals};
const Switch kGroupByObjects{"group by objects", &Command::groupByObjects};

// Each kind's switches, in their order from the first switch position on.
std::vector<const Switch*> layout(Kind kind)
{
    // This order is the order on the command line, so a switch inserted before others shifts their
    // positions. For Alias, keep parts is the fourth entry and lands at position 5 + 3 = 8.
    switch (kind) {
    case Kind::Cad:
        return {&kAccurate, &kAnimationFile, &kNurbs};
    case Kind::Obj:
        return {&kComputeNormals, &kKeepParts, &kGroupByObjects};
    case Kind::Alias:
        return {&kGroupBy, &kAccurate, &kSeparateMaterials, &kKeepParts, &kNurbs};
    case Kind::Rhino:
        return {&kNurbs};
    case Kind::Mesh:
        break;
    }
    return {};
}

// Texts of numbers, independent of the process's locale: the shortest form, and a fixed number
// of decimals.
template <typename T> std::string number_text(T value)
{
    char buffer[64];
    // to_chars writes no terminating zero, so the end pointer it returns sets the string's length.
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

std::string fixed_text(double value, int decimals)
{
    // The largest double has 309 digits before the point, which leaves room for a sign, the point
    // and the six decimals asked for.
    char buffer[400];
    return std::string(
        buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr);
}

// The whole text as a number, independent of the process's locale.
template <typename T> bool read_number(const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    const std::from_chars_result done = std::from_chars(text.data(), end, value);
    // Both tests are needed: "0.5x" reads as 0.5 without an error but stops before the end. Empty
    // text, a leading blank and a leading plus fail in from_chars itself.
    return done.ec == std::errc() && done.ptr == end;
}

bool read_quality(const std::string& text, double& quality, std::string& error)
{
    // from_chars accepts "nan", which compares false against both limits, so the finiteness test
    // is what refuses it.
    if (!read_number(text, quality) || !std::isfinite(quality) || quality < Command::kLowestQuality ||
        quality > Command::kHighestQuality) {
        error = "bad tessellation quality \"" + text + "\": a number from " +
                number_text(Command::kLowestQuality) + " to " + number_text(Command::kHighestQuality) +
                " is needed";
        return false;
    }
    return true;
}

bool read_switch(const Switch& s, const std::string& text, Command& out, std::string& error)
{
    if (s.text) {
        out.*s.text = text;
        return true;
    }
    int value = 0;
    // A flag takes the number path with a limit of 1, so "2" and "true" are both refused.
    const int highest = s.flag ? 1 : s.highest;
    if (!read_number(text, value) || value < 0 || value > highest) {
        error = "bad " + std::string(s.name) + " value \"" + text + "\": a whole number from 0 to " +
                number_text(highest) + " is needed";
        return false;
    }
    if (s.flag)
        out.*s.flag = value != 0;
    else
        out.*s.number = value;
    return true;
}

} // namespace

std::vector<std::string> VImporterCommand::arguments() const
{
    // Quality travels rounded to six decimals, 0.2 as "0.200000", so a finer value does not come
    // back exactly.
    std::vector<std::string> list = {kFormatMarker, model, output, fixed_text(quality, 6)};
    for (const Switch* s : layout(kind)) {
        if (s->flag)
            list.emplace_back(this->*s->flag ? "1" : "0");
        else if (s->number)
            list.push_back(number_text(this->*s->number));
        else
            list.push_back(this->*s->text);
    }
    return list;
}

Problem VImporterCommand::parse(const std::vector<std::string>& arguments, Kind kind, VImporterCommand& out,
                                std::string& error)
{
    // Positions counted from the program's name, which the list leaves out.
    auto at = [&arguments](size_t position) -> const std::string& { return arguments[position - 1]; };
    // The size test comes first because the lambda does no range check of its own.
    if (arguments.size() < kQualityPosition || at(kMarkerPosition) != kFormatMarker) {
        error = std::string("expected \"") + kFormatMarker + "\" MODEL OUTPUT|- QUALITY [SWITCHES...]";
        return Problem::Shape;
    }
    // Clears whatever the caller's object held and supplies the defaults for switches the list
    // leaves out. A shape problem returns before this and leaves out untouched.
    out = VImporterCommand();
    out.kind = kind;
    out.model = at(kModelPosition);
    out.output = at(kOutputPosition);
    if (!read_quality(at(kQualityPosition), out.quality, error))
        return Problem::Value;
    const std::vector<const Switch*> switches = layout(kind);
    // With six arguments, positions 5 and 6 are read and the loop stops at 7.
    for (size_t i = 0; i < switches.size() && kFirstSwitchPosition + i <= arguments.size(); ++i)
        if (!read_switch(*switches[i], at(kFirstSwitchPosition + i), out, error))
            return Problem::Value;
    // Earlier callers put OBJ's grouping into the quality slot and sent no grouping switch
    // (the third): "0" there still groups by materials.
    const size_t groupingPosition = kFirstSwitchPosition + 2;
    // With six arguments or fewer, quality "0" groups by materials and "0.5" by objects; a seventh
    // argument has already decided the matter in the loop.
    if (kind == Kind::Obj && arguments.size() < groupingPosition)
        out.groupByObjects = out.quality != 0.0;
    return Problem::None;
}
