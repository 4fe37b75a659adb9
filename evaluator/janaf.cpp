#include "evaluator/janaf.h"

#include "runtime/byte_record.h"
#include "runtime/file_access.h"
#include "runtime/files.h"
#include "runtime/text_encoding.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace kav {

namespace {

constexpr std::size_t kRecordSize = 181;
constexpr long double kGasConstant = 8.314L;

struct Coefficients {
    long double a[7];
};

void ReadCoefficients(const std::uint8_t* p, Coefficients& c)
{
    for (int i = 0; i < 7; ++i)
        c.a[i] = GetReal80(p + 10 * i);
}

std::string WholeNumber4(long double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%4.0Lf", v);
    return text;
}

void SetMessage(unsigned char* message, std::int32_t capacity, const std::string& text)
{
    kav_set_message(message, capacity, text.c_str());
}

} // namespace

std::string JanafLookup(const std::string& folder, const std::string& name, long double T, long double& cp,
                        long double& h, long double& s)
{
    const std::string unreadable = "JANAF.DLP was not found or unreadable. ";
    const std::string path = FindFileInFolder(folder, "JANAF.DLP");
    if (path.empty())
        return unreadable;
    std::string contents;
    FileError error;
    if (!ReadRegularFile(path, kTextFileLimit, contents, error))
        return unreadable;
    std::istringstream in(contents);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 4)
        return unreadable;
    std::uint8_t tail[4];
    in.seekg(size - 4);
    if (!in.read(reinterpret_cast<char*>(tail), 4))
        return unreadable;
    const std::int32_t offset = GetI32LE(tail);
    if (offset < 0 || offset > size)
        return unreadable;
    in.seekg(offset);

    const std::string wanted = UpperCase(name);
    std::string message;
    std::uint8_t record[kRecordSize];
    // The records run to the end of the file; the offset's own 4 bytes at the
    // end are never a whole record.
    std::streamoff position = offset;
    bool found = false;
    while (position < size) {
        if (position + static_cast<std::streamoff>(kRecordSize) > size || !in.read(reinterpret_cast<char*>(record), kRecordSize)) {
            message = "Error while reading JANAF.DAT";
            break;
        }
        position += kRecordSize;
        const std::size_t length = std::min<std::size_t>(record[0], 20);
        if (length == wanted.size() && std::memcmp(record + 1, wanted.data(), length) == 0) {
            found = true;
            break;
        }
    }
    if (!found)
        return wanted + " was not found in the database.";

    const std::string recordName(reinterpret_cast<const char*>(record + 1), std::min<std::size_t>(record[0], 20));
    const long double tmin = GetReal80(record + 21);
    const long double tmax = GetReal80(record + 31);
    if (!(T >= tmin && T <= tmax))
        return "The data for " + recordName + " are valid for temperatures between " + WholeNumber4(tmin) + " and " +
               WholeNumber4(tmax) + " K";

    Coefficients c;
    ReadCoefficients(record + (T >= 1000 ? 41 : 111), c);
    const long double* a = c.a;
    const long double T2 = T * T;
    const long double T3 = T2 * T;
    const long double T4 = T3 * T;
    cp = kGasConstant * (a[0] + a[1] * T + a[2] * T2 + a[3] * T3 + a[4] * T4);
    h = kGasConstant * T * (a[0] + a[1] * T / 2 + a[2] * T2 / 3 + a[3] * T3 / 4 + a[4] * T4 / 5 + a[5] / T);
    s = kGasConstant * (a[0] * std::log(T) + a[1] * T + a[2] * T2 / 2 + a[3] * T3 / 3 + a[4] * T4 / 4 + a[6]);
    return {};
}

void RunJanaf(unsigned char* message, std::int32_t capacity, std::int32_t mode, kav_value_node* inputs,
              kav_value_node* outputs, const std::string& folder)
{
    if (mode == -1) {
        SetMessage(message, capacity, "CALL JANAF('Substance',T:CP,H,S)");
        return;
    }
    int inputCount = 0, outputCount = 0;
    for (kav_value_node* n = inputs; n; n = n->next)
        ++inputCount;
    for (kav_value_node* n = outputs; n; n = n->next)
        ++outputCount;
    if (inputCount != 1) {
        SetMessage(message, capacity, "Wrong number of inputs for JANAF.");
        return;
    }
    if (outputCount != 3) {
        SetMessage(message, capacity, "Wrong number of outputs for JANAF.");
        return;
    }
    const std::string name(reinterpret_cast<const char*>(message + 1), message[0]);
    SetMessage(message, capacity, "");
    long double cp = 0, h = 0, s = 0;
    const std::string failure = JanafLookup(folder, name, inputs->value, cp, h, s);
    SetMessage(message, capacity, failure);
    outputs->value = cp;
    outputs->next->value = h;
    outputs->next->next->value = s;
}

} // namespace kav
