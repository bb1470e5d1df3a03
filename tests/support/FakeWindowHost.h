#pragma once
// A stand-in for the main window as the logic reaches it (data/WindowMainHost.h), registered while it lives. Each
// answer is a function the test may set; an unset one answers as the program does without a window (a plain
// picture at density 1, the film-length text kept and setting the length as the field would, no button, no
// switch).
#include "data/WindowMainHost.h"
#include "nesting/NestState.h"

#include <functional>

class FakeWindowHost final : public WindowMainHost {
public:
    FakeWindowHost() { install(this); }
    ~FakeWindowHost() override { uninstall(this); }
    FakeWindowHost(const FakeWindowHost&) = delete;
    FakeWindowHost& operator=(const FakeWindowHost&) = delete;

    std::function<QImage(int w, int h)> bitmap;
    std::function<double()> density;
    std::function<void(const QString& text)> filmLength;
    std::function<void()> cutButton;
    std::function<void(const QString& leaving)> modeSwitch;
    // What the film-length field shows: the last text it was given.
    QString filmLengthShown = QStringLiteral("60");

    QImage bitmapForCaching(int w, int h) override {
        if (bitmap)
            return bitmap(w, h);
        QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        return img;
    }
    double displayDensity() override { return density ? density() : 1.0; }
    QString filmLengthText() override { return filmLengthShown; }
    void setFilmLengthText(const QString& text) override {
        filmLengthShown = text;
        if (filmLength)
            filmLength(text);
        else
            PLTUtilities::FilmLengthEntered(text);
    }
    void refreshCutButton() override {
        if (cutButton)
            cutButton();
    }
    void showAdvancedSimple(const QString& leaving) override {
        if (modeSwitch)
            modeSwitch(leaving);
    }
};
