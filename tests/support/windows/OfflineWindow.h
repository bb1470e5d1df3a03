#pragma once
// The main window with no service behind it: the local tables open and empty, no vehicle chosen, and the template
// list laid out as the window lays it out, for tests that fill its rows themselves.
#include "data/App.h"
#include "data/Module1.h"
#include "mainwindow/WindowMain.h"
#include "templates/ListColumns.h"

#include <gtest/gtest.h>
#include <vector>

class OfflineWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(App::dbCheck());
        App::db.reset();
        Module1::currentValue = QStringList(6, QString());
    }

    // The window with these rows in its template list (rows of the given height, when one is given).
    static WindowMain& windowWithTemplates(const std::vector<QStringList>& rows, int rowHeight = 0) {
        WindowMain& w = *WindowMain::instance();
        Listbox& templates = w.ListboxTemplates();
        templates.setColumnCount(TemplateListColumn::Count);
        templates.setColumnWidths("0, 300, 46, 46, 0, 38, 0, 0, 0");
        if (rowHeight > 0)
            templates.setDefaultRowHeight(rowHeight);
        for (const QStringList& row : rows)
            templates.AddRow(row);
        return w;
    }
};
