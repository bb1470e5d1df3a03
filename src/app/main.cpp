#include "app/App.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
    GuardedApplication app(argc, argv);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { App::RunReported(&App::Event_Close); });
    if (!App::Start())
        return 1;
    const int code = app.exec();
    App::db.reset();
    return code;
}
