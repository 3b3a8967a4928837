// mascot_draw: draws Vardino's mascot, a cheerful cartoon boy, and prints it
// as XPM to the file named on its command line (standard output without one). Its output is committed as mascot.xpm so
// the picture can be read in a diff; the pictures test runs this program again and fails if the committed file has
// fallen out of step.
//
// The boy is built from simple shapes painted back to front. Each shape gets
// a 1-px black outline on its own boundary, so a later shape (the head over
// the ears, say) draws one clean line where it overlaps an earlier one.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 83;
constexpr int kHeight = 119;

// One character per colour; the background is the colour key of the bitmap,
// so no part of the boy may use it.
struct Colour {
    char key;
    const char* rgb;
};
constexpr Colour kColours[] = {
    {'.', "#FFFF00"}, // background (transparent once colour-keyed)
    {'k', "#000000"}, // outlines, pupils, hair strand
    {'p', "#FFCCCC"}, // skin
    {'P', "#FF9999"}, // skin in shade
    {'o', "#FF9900"}, // hair and brows
    {'w', "#FFFFCC"}, // eye whites, teeth
    {'m', "#CC0000"}, // mouth, shoes
    {'t', "#FF6699"}, // tongue
    {'b', "#99CCFF"}, // T-shirt
    {'B', "#0099CC"}, // T-shirt in shade
    {'s', "#666699"}, // trousers
    {'S', "#333366"}, // trousers in shade
    {'R', "#990000"}, // shoes in shade
    {'g', "#999999"}, // soles
    {'G', "#888888"}, // soles in shade
};

using Shape = std::function<bool(double x, double y)>;

Shape ellipse(double cx, double cy, double rx, double ry)
{
    return [=](double x, double y) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0;
    };
}

Shape polygon(std::vector<std::pair<double, double>> points)
{
    return [points = std::move(points)](double x, double y) {
        bool inside = false;
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const auto [xi, yi] = points[i];
            const auto [xj, yj] = points[j];
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                inside = !inside;
        }
        return inside;
    };
}

// A stroke of the given half-width along a polyline.
Shape stroke(std::vector<std::pair<double, double>> points, double halfWidth)
{
    return [points = std::move(points), halfWidth](double x, double y) {
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const auto [ax, ay] = points[i];
            const auto [bx, by] = points[i + 1];
            const double dx = bx - ax, dy = by - ay;
            const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            if (std::hypot(x - ax - t * dx, y - ay - t * dy) <= halfWidth)
                return true;
        }
        return false;
    };
}

std::vector<std::pair<double, double>> bezier(std::pair<double, double> a, std::pair<double, double> b,
                                              std::pair<double, double> c, std::pair<double, double> d)
{
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i <= 40; ++i) {
        const double t = i / 40.0, u = 1 - t;
        points.emplace_back(
            u * u * u * a.first + 3 * u * u * t * b.first + 3 * u * t * t * c.first + t * t * t * d.first,
            u * u * u * a.second + 3 * u * u * t * b.second + 3 * u * t * t * c.second + t * t * t * d.second);
    }
    return points;
}

Shape both(Shape a, Shape b)
{
    return [=](double x, double y) { return a(x, y) && b(x, y); };
}
Shape either(Shape a, Shape b)
{
    return [=](double x, double y) { return a(x, y) || b(x, y); };
}
Shape without(Shape a, Shape b)
{
    return [=](double x, double y) { return a(x, y) && !b(x, y); };
}
Shape shifted(Shape a, double dx, double dy)
{
    return [=](double x, double y) { return a(x - dx, y - dy); };
}

class Canvas {
public:
    Canvas() : pixels_(kWidth * kHeight, '.') {}

    // Paints a shape; where `shade` holds, the shade colour replaces the fill.
    // With an outline, every pixel of the shape that touches the outside
    // (left, right, up or down) turns black.
    void paint(const Shape& shape, char fill, bool outline = true, const Shape& shade = {}, char shadeFill = 0)
    {
        auto in = [&](int x, int y) { return x >= 0 && y >= 0 && x < kWidth && y < kHeight && shape(x, y); };
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (!in(x, y))
                    continue;
                char c = shade && shade(x, y) ? shadeFill : fill;
                if (outline && (!in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1)))
                    c = 'k';
                at(x, y) = c;
            }
        }
    }

    // A clean 1-px line: one pixel per step, with corner pixels dropped so
    // the line never doubles up where it turns from horizontal to diagonal.
    void line(const std::vector<std::pair<double, double>>& path, char colour)
    {
        std::vector<std::pair<int, int>> pixels;
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            for (int step = 0; step <= 16; ++step) {
                const double t = step / 16.0;
                const std::pair<int, int> p{
                    static_cast<int>(std::lround(path[i].first + t * (path[i + 1].first - path[i].first))),
                    static_cast<int>(std::lround(path[i].second + t * (path[i + 1].second - path[i].second)))};
                if (pixels.empty() || pixels.back() != p)
                    pixels.push_back(p);
            }
        }
        std::vector<std::pair<int, int>> kept;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            if (!kept.empty() && i + 1 < pixels.size() && std::abs(kept.back().first - pixels[i + 1].first) <= 1 &&
                std::abs(kept.back().second - pixels[i + 1].second) <= 1)
                continue;
            kept.push_back(pixels[i]);
        }
        for (const auto& [x, y] : kept)
            if (x >= 0 && y >= 0 && x < kWidth && y < kHeight)
                at(x, y) = colour;
    }

    char& at(int x, int y) { return pixels_[static_cast<std::size_t>(y * kWidth + x)]; }

    void print(std::FILE* out) const
    {
        std::fprintf(out, "/* XPM */\n/* Vardino's mascot. Generated by mascot_draw.cpp; edit that, not this. */\n");
        std::fprintf(out, "static const char *mascot[] = {\n\"%d %d %zu 1\",\n", kWidth, kHeight, std::size(kColours));
        for (const Colour& c : kColours)
            std::fprintf(out, "\"%c c %s\",\n", c.key, c.rgb);
        for (int y = 0; y < kHeight; ++y)
            std::fprintf(out, "\"%s\"%s\n",
                         std::string(pixels_.begin() + y * kWidth, pixels_.begin() + (y + 1) * kWidth).c_str(),
                         y + 1 < kHeight ? "," : "");
        std::fprintf(out, "};\n");
    }

private:
    std::vector<char> pixels_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::fputs("usage: mascot_draw [OUT.xpm]\n", stderr);
        return 2;
    }
    Canvas c;
    const double mid = 41; // the boy stands on the centre column

    // Shoes and trousers first: the shirt and arms overlap their tops.
    for (int side : {-1, 1}) {
        const double cx = mid + side * 9.5;
        const Shape shoe = both(ellipse(cx + side * 2.5, 113, 11.5, 7.5), [](double, double y) { return y <= 117; });
        c.paint(
            shoe, 'm', true, [=](double x, double y) { return side * (x - cx) < -3 || y >= 112; }, 'R');
        c.paint(
            both(shoe, [](double, double y) { return y >= 114; }), 'g', true,
            [=](double x, double) { return side * (x - cx) > 4; }, 'G');
    }
    const Shape legs = either(polygon({{28.5, 96}, {53.5, 96}, {53.5, 111}, {28.5, 111}}), ellipse(mid, 99, 12.5, 4));
    c.paint(
        legs, 's', true, [](double x, double y) { return x >= 49 || (x >= 38 && x < 41 && y >= 104); }, 'S');
    for (int y = 104; y <= 110; ++y)
        c.at(41, y) = 'k'; // the seam between the legs

    // Belly: the T-shirt has ridden up over it.
    const Shape belly = ellipse(mid, 92, 14, 7.8);
    c.paint(
        belly, 'p', true, [](double x, double) { return x >= 51; }, 'P');
    c.at(41, 93) = 'k'; // navel
    c.at(41, 94) = 'P';

    // Arms at his sides, hands open by his hips.
    for (int side : {-1, 1}) {
        const double sx = mid + side * 17;
        const Shape arm = polygon({{sx - 3, 80}, {sx + 3, 80}, {sx + 4 * side + 3, 97}, {sx + 4 * side - 3, 97}});
        c.paint(arm, 'p', true, side > 0 ? Shape([=](double x, double) { return x >= sx + 5; }) : Shape{}, 'P');
        c.paint(ellipse(sx + side * 4, 99, 4, 4), side > 0 ? 'P' : 'p');
    }

    // T-shirt with short sleeves, shaded down its right side.
    const Shape shirt =
        polygon({{30, 75}, {52, 75}, {62, 82}, {60, 88}, {55, 86}, {55, 89}, {27, 89}, {27, 86}, {22, 88}, {20, 82}});
    c.paint(
        shirt, 'b', true, [](double x, double y) { return x >= 50 + (y - 75) * 0.1; }, 'B');

    // Neck: mostly hidden, it only closes the gap between chin and collar.
    c.paint(
        polygon({{35, 68}, {47, 68}, {47, 77}, {35, 77}}), 'p', true, [](double x, double) { return x >= 44; }, 'P');

    // Ears, then the head over them.
    c.paint(ellipse(10, 45, 6.5, 8.5), 'p');
    c.paint(ellipse(10, 45, 3, 5), 'P', false);
    c.paint(ellipse(72, 45, 6.5, 8.5), 'P');
    c.paint(ellipse(72, 45, 3, 5), 'p', false);
    const Shape head = ellipse(mid, 43, 32, 30.5);
    c.paint(head, 'p', true, without(head, shifted(head, -6, -2)), 'P');

    // Hair: an orange tuft of spikes, and one black strand curling away.
    auto headTop = [=](double x) { return 43 - 30.5 * std::sqrt(std::max(0.0, 1 - (x - mid) * (x - mid) / 1024)); };
    std::vector<std::pair<double, double>> tuft;
    for (double x = 58; x >= 24; x -= 2)
        tuft.emplace_back(x, headTop(x) + 3 + (static_cast<int>(x) % 4 == 0 ? 1.5 : 0));
    for (auto p : std::vector<std::pair<double, double>>{
             {21, 13}, {27, 12}, {25, 4}, {33, 9}, {35, 0}, {41, 8}, {46, 1}, {50, 9}, {55, 7}, {56, 12}, {64, 10}})
        tuft.push_back(p);
    c.paint(polygon(tuft), 'o');
    // Doubled where it leaves the head so it reads as hair, not a thread.
    c.line(bezier({54, 9}, {58, 0}, {68, 9}, {75, 4}), 'k');
    auto strand = bezier({54, 8}, {58, -1}, {68, 8}, {75, 3});
    for (auto p : bezier({75, 3}, {81, 0}, {83, 7}, {78, 7}))
        strand.push_back(p);
    for (auto p : bezier({78, 7}, {76, 7}, {75.5, 5}, {77, 4.5}))
        strand.push_back(p);
    c.line(strand, 'k');

    // Brows and eyes: tall whites, pupils turned a little inwards, each with a glint.
    for (int side : {-1, 1}) {
        const double ex = mid + side * 9.5;
        c.paint(stroke(bezier({ex - 5, 24}, {ex - 2, 20}, {ex + 2, 20}, {ex + 5, 24}), 1.3), 'o');
        c.paint(ellipse(ex, 36.5, 6.5, 10.2), 'w');
        c.paint(ellipse(ex - side * 1.5, 38, 2.8, 4.5), 'k', false);
        c.at(static_cast<int>(ex - side * 1.5) - 1, 36) = 'w';
    }

    // A wide grin: the upper lip sags a little, the jaw a lot; top teeth and a tongue.
    auto upper = [=](double x) { return 55 + 4 * (1 - (x - mid) * (x - mid) / 400); };
    auto lower = [=](double x) {
        const double u = 1 - (x - mid) * (x - mid) / 400;
        return u > 0 ? 55 + 16 * std::sqrt(u) : 55;
    };
    const Shape mouth = [=](double x, double y) { return std::abs(x - mid) < 20 && y >= upper(x) && y <= lower(x); };
    c.paint(mouth, 'm');
    c.paint(both(mouth, [=](double x, double y) { return y < upper(x) + 3 && std::abs(x - mid) < 14; }), 'w', false);
    c.paint(both(shifted(mouth, 0, -1), ellipse(mid, 70, 9, 5)), 't', false);

    // A button of a nose, with two nostrils.
    c.paint(ellipse(mid, 49, 7, 5), 'P');
    c.paint(ellipse(mid - 2.5, 49.5, 0.8, 1.2), 'k', false);
    c.paint(ellipse(mid + 2.5, 49.5, 0.8, 1.2), 'k', false);

    std::FILE* out = argc == 2 ? std::fopen(argv[1], "w") : stdout;
    if (!out) {
        std::fprintf(stderr, "mascot_draw: cannot open %s for writing\n", argv[1]);
        return 1;
    }
    c.print(out);
    const bool written = std::ferror(out) == 0;
    if (out != stdout && std::fclose(out) != 0)
        return 1;
    return written ? 0 : 1;
}
