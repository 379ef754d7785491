#!/usr/bin/env python3
"""QUILLAR over 1,000 small LZH archives with QUILLAR_FORMATS=LZH against a shell loop over
"lhasa t" and "lhasa p" of FILE_ID.DIZ (peers/lhasa_loop.sh): medians of interleaved runs.
Needs jlha (to make the archives) and lhasa."""
import argparse
import os
import shutil
import sys
import tempfile

import bench


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quillar", required=True, help="the QUILLAR binary to measure")
    parser.add_argument("--runs", type=int, default=11, help="rounds")
    parser.add_argument("--count", type=int, default=1000, help="archives in the collection")
    parser.add_argument("--keep", action="store_true", help="keep the temporary directory")
    args = parser.parse_args()
    for tool in ("jlha", "lhasa", "cc"):
        if shutil.which(tool) is None:
            sys.exit(f"lzh_bench: {tool} is not installed")
    root = tempfile.mkdtemp(prefix="quillar-lzh-bench-")
    try:
        bench.build_launcher(root)
        collection = os.path.join(root, "LZHS")
        bench.make_collection(collection, bench.make_templates(root, "LZH", 20), "L", args.count)
        quillar = bench.Quillar(os.path.abspath(args.quillar), root, "quillar-lzh", collection,
                                "L", args.count, "N", env={"QUILLAR_FORMATS": "LZH"})
        loop = bench.Peer(root, "lhasa-loop", lambda listing: [
            "sh", os.path.join(bench.PEERS, "lhasa_loop.sh"), collection, listing])
        bench.settle(quillar, "the LZH collection")
        quillar_runs, loop_runs = bench.measure([quillar, loop], args.runs, "LZH")
        ratio = bench.median(quillar_runs) / bench.median(loop_runs)
        print(f"cores {os.cpu_count()}, load {os.getloadavg()[0]:.2f}")
        print(f"{'figure':<44} {'QUILLAR':>10} {'against':>10} {'ratio':>8} {'target':>8} "
              f"{'holds':>5}")
        print(bench.row(f"7 {args.count} LZHs vs lhasa t + lhasa p loop",
                        bench.median(quillar_runs), bench.median(loop_runs), ratio, 0.25))
        print(f"ratio of the fastest runs: "
              f"{bench.fastest(quillar_runs) / bench.fastest(loop_runs):.3f}")
    finally:
        if args.keep:
            print(f"lzh_bench: kept {root}", file=sys.stderr)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
