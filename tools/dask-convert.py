#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
"""Converts a list of audio files on a Dask cluster with roduvivir32-convert.

Each task converts one whole file by running the converter on it, so every
output is byte for byte what roduvivir32-convert writes for that file on its
own. The outputs land at the same relative paths under --output-dir as the
converter's own -o gives them. Without --scheduler a local cluster of
--workers worker processes runs the tasks.

    dask-convert.py [--scheduler ADDRESS] [--workers N] [--converter PATH]
                    -o DIR LIST -- CONVERTER-OPTIONS

LIST holds one input path a line ('-' reads the list from standard input).
Exit status 0 when every file converted, 1 when any failed.
"""

import argparse
import os
import subprocess
import sys
from pathlib import PurePath


def output_path(out_dir, name):
    """Where the converter's -o puts name: its relative path, or its last
    part when it is absolute or leads out with '..'."""
    path = PurePath(os.path.normpath(name))
    if path.is_absolute() or (path.parts and path.parts[0] == ".."):
        path = PurePath(path.name)
    return os.path.join(out_dir, str(path))


def convert_file(converter, options, source, target):
    """One task: one whole file. Returns (source, exit status, message)."""
    folder = os.path.dirname(target)
    if folder:
        os.makedirs(folder, exist_ok=True)
    done = subprocess.run([converter, "-q", *options, "--", source, target],
                          capture_output=True, text=True)
    return source, done.returncode, done.stderr.strip()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scheduler", help="address of a running scheduler "
                        "(tcp://host:8786); default: a local cluster")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                        help="worker processes of the local cluster")
    parser.add_argument("--converter", default="roduvivir32-convert")
    parser.add_argument("-o", "--output-dir", required=True)
    parser.add_argument("list", help="file with one input path a line, or -")
    parser.add_argument("options", nargs=argparse.REMAINDER,
                        help="-- then the converter's options, e.g. -- -r 48000")
    args = parser.parse_args(argv)
    options = args.options[1:] if args.options[:1] == ["--"] else args.options
    with (sys.stdin if args.list == "-" else open(args.list, encoding="utf-8")) as lines:
        inputs = [line.rstrip("\n") for line in lines if line.strip()]

    # Imported here, so that --help works without Dask.
    from dask.distributed import Client, LocalCluster, as_completed

    cluster = None
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        futures = [client.submit(convert_file, args.converter, options, name,
                                 output_path(args.output_dir, name), pure=False)
                   for name in inputs]
        failed = 0
        for future in as_completed(futures):
            source, status, message = future.result()
            if status != 0:
                failed += 1
                print(f"dask-convert: error: {source}: {message}", file=sys.stderr)
        print(f"dask-convert: converted {len(inputs) - failed} files, {failed} failed",
              file=sys.stderr)
        return 1 if failed else 0
    finally:
        client.close()
        if cluster is not None:
            cluster.close()


if __name__ == "__main__":
    sys.exit(main())
