// The line a benchmark prints for each of its goals, in the form that
// `make bench` collects (see bench/report/include/bench_report/report.hpp):
//   bench-result: <name> <measured> <op> <goal> <unit>
export function report(name, measured, op, goal, unit = 'x') {
  console.log(`bench-result: ${name} ${Number(measured).toFixed(3)} ${op} ${goal} ${unit}`);
}
