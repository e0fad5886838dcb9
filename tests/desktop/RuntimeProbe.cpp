// A module that uses Qt, loaded by the runtime test into a process that started without Qt, as
// the desktop back end is: it is linked against the system's C++ library, as Qt is, and shows
// what of the C++ runtime it finds there, lets exceptions through Qt's own code and makes
// strings and streams for the test to use.
#include <QObject>
#include <QString>

#include <exception>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "RuntimeProbe.h"

namespace {

// Calls f from a slot of a signal that Qt emits from inside its own code (setting an object's
// name), so that whatever f throws unwinds through Qt's frames.
void call_from_qt(const std::function<void()>& f)
{
    QObject object;
    QObject::connect(&object, &QObject::objectNameChanged, [&f](const QString&) { f(); });
    object.setObjectName(QStringLiteral("probe"));
}

} // namespace

extern "C" __attribute__((visibility("default"))) void probe_runtime(probe::runtime* out)
{
    out->cout = &std::cout;
    out->runtime_error = &typeid(std::runtime_error);
    out->classic_locale = &std::locale::classic();
    out->terminate = reinterpret_cast<void*>(std::get_terminate());
    out->call_from_qt = [](const std::function<void()>& f) {
        try {
            call_from_qt(f);
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    };
    out->throw_from_qt = [] { call_from_qt([] { throw std::out_of_range("thrown beside Qt"); }); };
    out->text = [](double number) {
        std::ostringstream stream;
        stream << number << " " << QString::fromUtf8("für Qt").toStdString();
        return new std::string(stream.str());
    };
}
