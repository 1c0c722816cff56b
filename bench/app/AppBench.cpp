// Main window benchmarks on a temporary program folder.
//   StartupToShown        : creating the five windows and showing the main window
//   LoadMonitorRows/1000  : reloading the monitoring grid with 1,000 monitored sensors
//   EvaluateReading/N     : one reading of the last sensor with N monitored sensors
//   ReadingPath/N/mode    : one reading of the last of N sensors from the delivery through the
//                           grid cell, the board line and the turn of the event loop that paints
//                           them; mode 0 as the station runs bare, 1 with the reading history
//                           recorded, 2 with history, MQTT to a broker started here and a web
//                           hook and mail configured. CPU time of the whole process, so the
//                           recorder's and the publisher's threads count too.
//   ReadingPathUiThread/N/mode : the same, CPU time of the user-interface thread alone
//   SustainedBurst        : 100 readings a second for 60 s through the real receive path;
//                           reports how far the user-interface thread fell behind
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "Broker.h"
#include "HistoryAttach.h"
#include "NotifyAttach.h"
#include "StationFixture.h"

namespace {

std::vector<SensorRow> Sensors(int n) {
    std::vector<SensorRow> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back({i, QString("%1 ").arg(i, 6, 16, QChar('0')).toUpper(),
                        QString("location %1 ").arg(i), 80, -40});
    return rows;
}

void StartupToShown(benchmark::State& state) {
    qputenv("SENSORBUS_PORTS", "");
    StationFolder folder;
    folder.AddSensors(Sensors(50));
    for (auto _ : state) {
        Station s(folder, true);
        benchmark::DoNotOptimize(s.Fmain->isVisible());
    }
}
BENCHMARK(StartupToShown)->Unit(benchmark::kMillisecond)->Iterations(20);

void LoadMonitorRows(benchmark::State& state) {
    qputenv("SENSORBUS_PORTS", "");
    StationFolder folder;
    folder.AddSensors(Sensors(static_cast<int>(state.range(0))));
    Station s(folder, true);
    for (auto _ : state) s.Fmain->LoadMonitorRows(true);
}
BENCHMARK(LoadMonitorRows)->Arg(1000)->Unit(benchmark::kMillisecond);

void EvaluateReading(benchmark::State& state) {
    qputenv("SENSORBUS_PORTS", "");
    const int n = static_cast<int>(state.range(0));
    StationFolder folder;
    folder.AddSensors(Sensors(n));
    Station s(folder, true);
    const QString last = QString("%1").arg(n, 6, 16, QChar('0')).toUpper();
    for (auto _ : state) s.Fmain->EvaluateReading(last, 21.5);
}
BENCHMARK(EvaluateReading)->Arg(256)->Arg(2000)->Unit(benchmark::kMicrosecond);

void ReadingPath(benchmark::State& state) {
    qputenv("SENSORBUS_PORTS", "");
    const int n = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    StationFolder folder;
    folder.AddSensors(Sensors(n));
    std::unique_ptr<Broker> broker;
    if (mode == 2) {
        broker = std::make_unique<Broker>();
        if (!broker->Start()) {
            state.SkipWithError("mosquitto does not start");
            return;
        }
        // The hook and the mail server are never reached: a reading within its limits sends
        // nothing to people, only the sensor's latest value to the broker.
        folder.WriteIni(DefaultIni() + "[mqtt]\nenabled=1\nhost=127.0.0.1\nport=" +
                        QByteArray::number(broker->Port()) +
                        "\n[notify]\nwebhook=http://127.0.0.1:9/hook\n"
                        "smtp_url=smtp://127.0.0.1:9\nmail_from=a@b.c\nmail_to=d@e.f\n");
    }
    Station s(folder, true);
    if (mode >= 1) history::Attach(s.Fmain->Events(), folder.Path(), [](const QString&) {});
    if (mode == 2) notify::Attach(s.Fmain->Events(), folder.Path(), [](const QString&) {});
    const QByteArray bytes =
        QByteArray::fromHex(QString("%1").arg(n, 6, 16, QChar('0')).toLatin1() + "0191");
    QCoreApplication::processEvents();
    for (auto _ : state) {
        s.Fmain->Comm1ReceiveData(&s.Fmain->Comm1,
                                  reinterpret_cast<const uint8_t*>(bytes.constData()),
                                  static_cast<uint16_t>(bytes.size()));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(ReadingPath)
    ->ArgsProduct({{256, 2000}, {0, 1, 2}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
// The same with the CPU time of the user-interface thread alone: what a reading costs the
// window, whatever the recorder's and the publisher's threads do meanwhile.
void ReadingPathUiThread(benchmark::State& state) {
    ReadingPath(state);
}
BENCHMARK(ReadingPathUiThread)->ArgsProduct({{2000}, {1, 2}})->Unit(benchmark::kMicrosecond);

void SustainedBurst(benchmark::State& state) {
    qputenv("SENSORBUS_PORTS", "");
    StationFolder folder;
    folder.AddSensors(Sensors(256));
    Station s(folder, true);
    const double seconds = static_cast<double>(state.range(0));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 worstLagMs = 0;
        int sent = 0;
        const int total = static_cast<int>(seconds * 100);
        while (sent < total) {
            const qint64 due = sent * 10;  // one reading every 10 ms
            const qint64 now = clock.elapsed();
            if (now < due) {
                QTest::qWait(static_cast<int>(due - now));
                continue;
            }
            worstLagMs = std::max(worstLagMs, now - due);
            const int sensor = sent % 256 + 1;
            QByteArray bytes = QByteArray::fromHex(
                QString("%1").arg(sensor, 6, 16, QChar('0')).toLatin1() + "0191");
            s.Fmain->Comm1ReceiveData(&s.Fmain->Comm1,
                                      reinterpret_cast<const uint8_t*>(bytes.constData()),
                                      static_cast<uint16_t>(bytes.size()));
            QCoreApplication::processEvents();
            ++sent;
        }
        state.counters["readings"] = sent;
        state.counters["worst_lag_ms"] = static_cast<double>(worstLagMs);
        state.counters["wall_s"] = clock.elapsed() / 1000.0;
    }
}
BENCHMARK(SustainedBurst)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
