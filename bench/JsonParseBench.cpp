// Reading a JSON object of many members, as a hostile or broken server might send a settings file or a damaged
// preferences file might hold: our readers (the strict one and the salvaging one) each beside the library's own, which
// looks every new member up among all before it (its time grows with the square of the members). Both build the same
// ordered value. How ours grows from 1,000 to 50,000 members is shown too.
#include "bench/support/SideBySide.h"
#include "platform/Json.h"

#include <string>

namespace {

QByteArray manyMembers(int n) {
    std::string text = "{";
    for (int i = 0; i < n; ++i)
        text += (i ? ",\"Maker " : "\"Maker ") + std::to_string(i) + "\":{\"Model\":\"USB~m~M|" + std::to_string(i) +
                "\",\"PostFeed\":\"1\"}";
    return QByteArray::fromStdString(text + "}");
}

void check(std::size_t got, int expected, const char* who) {
    if (got != std::size_t(expected))
        throw std::runtime_error(std::string(who) + " read " + std::to_string(got) + " members instead of " +
                                 std::to_string(expected));
}

double oursMs(const QByteArray& text, int members) {
    std::optional<Json> value;
    const double ms = Bench::timeMs([&] { value = JsonUtil::parse(text); });
    check(value ? value->size() : 0, members, "our reader");
    return ms;
}

double salvagingMs(const QByteArray& text, int members) {
    Json value;
    const double ms = Bench::timeMs([&] { value = JsonUtil::parseSalvaging(text); });
    check(value.size(), members, "the salvaging reader");
    return ms;
}

double libraryMs(const QByteArray& text, int members) {
    Json value;
    const double ms = Bench::timeMs([&] { value = Json::parse(text.constData(), text.constData() + text.size()); });
    check(value.size(), members, "the library");
    return ms;
}

} // namespace

int main() {
    Bench::Samples small, large;
    for (const int members : {1000, 10000, 50000}) {
        const QByteArray text = manyMembers(members);
        Bench::measured([&] {
            Bench::Samples ours, library;
            Bench::alternate(
                Bench::reps(5), [&] { return oursMs(text, members); }, [&] { return libraryMs(text, members); }, ours,
                library);
            if (members == 1000)
                small = ours;
            if (members == 50000)
                large = ours;
            return Bench::timeRow("JSON object of " + std::to_string(members) + " members, vs the library's reader",
                                  ours, library);
        });
        Bench::measured([&] {
            Bench::Samples salvaging, library;
            Bench::alternate(
                Bench::reps(5), [&] { return salvagingMs(text, members); }, [&] { return libraryMs(text, members); },
                salvaging, library);
            return Bench::timeRow("JSON object of " + std::to_string(members) +
                                      " members, salvaging reader vs the library's",
                                  salvaging, library);
        });
    }
    Bench::Row growth = Bench::timeRow("JSON reader, 50,000 vs 1,000 members", large, small);
    growth.load = Bench::format("%.1f", Bench::loadAverage());
    growth.print();
    return 0;
}
