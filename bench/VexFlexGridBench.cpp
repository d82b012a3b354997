// The editor's field grid with the version 10 layout's 359 rows and with
// 5,000 rows: filling the four columns, the header-corner sorts (ascending
// and descending by column 0, then back by the display order in column 3),
// and painting the visible part once.
// bench-links: vexuiobjects
#include "GridSort.h"
#include "VexFlexGrid.h"

#include <QApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using quarnel::grid::VexFlexGrid;

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "VexFlexGridBench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Rows as the editor fills them: a field name, a value, an item number and
// the display order; names repeat in a scrambled order so the sorts work.
void fill(VexFlexGrid& grid, int32_t rows)
{
    grid.setCols(4);
    grid.setRows(rows + 1);
    for (int32_t r = 1; r <= rows; ++r) {
        const int32_t k = (r * 7919) % rows;
        grid.setTextMatrix(r, 0, "Field" + std::to_string(k));
        grid.setTextMatrix(r, 1, std::to_string(k * 13 % 1000));
        grid.setTextMatrix(r, 2, std::to_string(10 * k));
        grid.setTextMatrix(r, 3, std::to_string(r));
    }
}

void BM_Fill(benchmark::State& state)
{
    application();
    VexFlexGrid grid;
    grid.resize(600, 500);
    for (auto _ : state)
        fill(grid, static_cast<int32_t>(state.range(0)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SortCycle(benchmark::State& state)
{
    application();
    VexFlexGrid grid;
    grid.resize(600, 500);
    fill(grid, static_cast<int32_t>(state.range(0)));
    quarnel::grid::FlexGrid& inner = *grid.innerGrid();
    for (auto _ : state) {
        inner.setRow(1);
        inner.setCol(0);
        inner.setSort(quarnel::grid::flexSortGenericAscending);
        inner.setSort(quarnel::grid::flexSortGenericDescending);
        inner.setCol(3);
        inner.setSort(quarnel::grid::flexSortGenericAscending);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 3);
}

void BM_Paint(benchmark::State& state)
{
    application();
    VexFlexGrid grid;
    grid.resize(600, 500);
    fill(grid, static_cast<int32_t>(state.range(0)));
    grid.setTopRow(static_cast<int32_t>(state.range(0)) / 2);
    QPixmap target(grid.size());
    for (auto _ : state)
        grid.render(&target);
}

} // namespace

BENCHMARK(BM_Fill)->Arg(359)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortCycle)->Arg(359)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint)->Arg(359)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
