// Rows of a list from a JSON array, read one element at a time: the rows, the member count and the fault are what
// reading the whole document first gives.
#include "data/AppRows.h"
#include "platform/Exceptions.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>
#include <typeinfo>

namespace {

struct Outcome {
    std::optional<int> memberCount;
    std::vector<QStringList> rows;
    std::string fault; // the exception's class and message; empty when none
};

Outcome rowsOf(const char* json, int extra = 3) {
    const AppRows::JsonRows r = AppRows::fromJsonArray(QByteArray(json), extra);
    Outcome out{r.memberCount, {r.rows.begin(), r.rows.end()}, {}};
    if (r.failure) {
        try {
            std::rethrow_exception(r.failure);
        } catch (const TypeMismatchException& e) {
            out.fault = "TypeMismatch: " + e.message().toStdString();
        } catch (const OutOfBoundsException& e) {
            out.fault = "OutOfBounds: " + e.message().toStdString();
        } catch (const InvalidArgumentException& e) {
            out.fault = "InvalidArgument: " + e.message().left(20).toStdString();
        }
    }
    return out;
}

} // namespace

TEST(JsonRows, ElementsBecomeRowsWithTheirSizesFormatted) {
    const Outcome o = rowsOf(R"([{"Path":"A_1","Description":"Door","Length":58,"Width":6.5,"Preview":"","Cut":"Cut"},
                                 {"Path":"A_2","Description":"Hood","Length":"12.04","Width":6.5,"Preview":"p","Cut":"Cut"}])");
    EXPECT_EQ(o.memberCount, 6);
    const std::vector<QStringList> expected = {{"A_1", "Door", "58.0", "6.5", "", "Cut"},
                                               {"A_2", "Hood", "12.0", "6.5", "p", "Cut"}};
    EXPECT_EQ(o.rows, expected);
    EXPECT_EQ(o.fault, "");
}

// A text that is no array keeps no rows, even when its members or the elements before its damage were read; a
// bad element keeps the rows before it.
TEST(JsonRows, FaultsAreTheWholeDocumentsAndRowsStopBeforeABadElement) {
    struct Case {
        const char* json;
        std::optional<int> memberCount;
        size_t rows;
        std::string fault;
    };
    const Case cases[] = {
        {R"([{"a":"1","b":"2","c":"3","d":"4"}, {"a":"5","b":"6","c":"7","d":"8"}, )", std::nullopt, 0,
         "InvalidArgument: The text is not JSON"},
        {R"({"x":{"a":"1","b":"2","c":"3"}})", std::nullopt, 0, "TypeMismatch: The JSON is not an array."},
        {R"("text")", std::nullopt, 0, "TypeMismatch: The JSON is not an array."},
        {"[]", std::nullopt, 0, "OutOfBounds: The JSON array has no element."},
        {R"([1, {"a":"1"}])", std::nullopt, 0, "TypeMismatch: Element 0 is not an object."},
        {R"([{"a":"1","b":"2","c":"3"}, {"a":"4","b":"5","c":"6"}, [], {"a":"7","b":"8","c":"9"}])", 3, 2,
         "TypeMismatch: Element 2 is not an object."},
        {R"([{"a":"1","b":"2","c":"3"}, {"a":"4"}, {"a":"7","b":"8","c":"9"}])", 3, 1,
         "OutOfBounds: Element 1 has 1 members, 3 are read."},
        // The damage after a bad element is the fault told.
        {R"([{"a":"1","b":"2","c":"3"}, [], )", std::nullopt, 0, "InvalidArgument: The text is not JSON"},
    };
    for (const Case& c : cases) {
        const Outcome o = rowsOf(c.json);
        EXPECT_EQ(o.memberCount, c.memberCount) << c.json;
        EXPECT_EQ(o.rows.size(), c.rows) << c.json;
        EXPECT_EQ(o.fault, c.fault) << c.json;
    }
}
