/*
 * Turns a view area's rectangles into text and prints them as one debug line when the layout pass
 * reports them. Each coordinate is rounded to whole hundredths and formatted as a fixed-point
 * integer. The handler only reads the rectangles and keeps nothing from them, and both virtual
 * methods end with a null error, so an override can call them first and carry on.
 */
#include "UI/Layout/CViewAreaUpdateHandler.h"

#include "Core/CConsole.h"
#include "UI/Layout/CValueGraph.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace zek {

namespace {

CString fixed2(double value)
{
    // Node values are finite (the change test never stores an infinity or a NaN); the
    // limit only keeps the conversion defined.
    constexpr double kLimit = 9.0e18;
    // Example: 0.125 becomes 12.5, rounds to 13 and prints as "0.13".
    double hundredths = CValueGraph::roundHalfAway(value * 100.0);
    // Must come before the limits: fmin and fmax drop a NaN operand, so it would print as the
    // upper limit.
    if (std::isnan(hundredths))
        hundredths = 0.0;
    hundredths = std::fmax(-kLimit, std::fmin(kLimit, hundredths));
    return CString::fromFixedPoint(int64_t(hundredths), 2);
}

// The text's characters as bytes; a wide character keeps its low byte.
std::string narrowed(const CString& text)
{
    std::string out(size_t(text.length()), '\0');
    for (int32_t i = 0; i < text.length(); ++i)
        out[size_t(i)] = char(text.charAt(i) & 0xFF);
    return out;
}

} // namespace

bool CViewAreaRect::sameAs(const CViewAreaRect& other) const
{
    return !CValueGraph::differ(x, other.x) && !CValueGraph::differ(y, other.y) &&
           !CValueGraph::differ(width, other.width) && !CValueGraph::differ(height, other.height);
}

CViewAreaUpdateHandler::~CViewAreaUpdateHandler() = default;

CString CViewAreaUpdateHandler::formatRect(const CViewAreaRect& r)
{
    CString text("(");
    text.append(fixed2(r.x));
    text.append(" ");
    text.append(fixed2(r.y));
    text.append("; ");
    text.append(fixed2(r.width));
    text.append(" x ");
    text.append(fixed2(r.height));
    text.append(")");
    return text;
}

CErrorList* CViewAreaUpdateHandler::handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip)
{
    if (!debug)
        return nullptr;
    const CString totalText = formatRect(total);
    const CString clipText = clip.sameAs(total) ? CString("no") : formatRect(clip);
    char line[1024];
    // snprintf cuts the line at 1023 characters, so a very long name costs the rectangles at its
    // end, not memory.
    std::snprintf(line, sizeof line, "handleViewAreaUpdate \"%s\" Total=%s Clip=%s", narrowed(name).c_str(),
                  totalText.c_str(), clipText.c_str());
    CConsole::printLine(line, true);
    return nullptr;
}

CErrorList* CViewAreaUpdateHandler::updateCompactSize() { return nullptr; }

} // namespace zek
