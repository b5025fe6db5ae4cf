"""
Binning a whole table
=====================

`~orvex.binning.SupervisedBinner` bins every column of scikit-learn's breast-cancer data against the
diagnosis. The script prints the binning table of one feature and the five features with the highest
information value, and draws that feature's bins: counts as bars, the event rate as a line. Given a
directory argument (``make demo`` passes ``build/demo``), it also saves the picture there.
"""

import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")  # the demo writes a file; it needs no display

from sklearn.datasets import load_breast_cancer  # noqa: E402

from orvex import SupervisedBinner  # noqa: E402

FEATURE = "mean concave points"


def main(out_dir: Path | None) -> None:
    data = load_breast_cancer(as_frame=True)
    # The event is a malignant tumour (target 0 in scikit-learn's coding).
    y = (data.target == 0).astype(int)
    binner = SupervisedBinner(max_n_bins=6, monotonic_trend="auto").fit(data.data, y)

    print(f"Binning table of {FEATURE!r} (event: malignant)")
    print(binner.binning_table(FEATURE).to_string(index=False, float_format="{:.4g}".format))
    strongest = sorted(binner.information_value_.items(), key=lambda item: -item[1])[:5]
    print("\nHighest information values:")
    for name, iv in strongest:
        print(f"  {name:<24} {iv:6.3f}")

    ax = binner.plot_binning(FEATURE)
    if out_dir is None:
        return
    out_dir.mkdir(parents=True, exist_ok=True)
    path = out_dir / "binning_mean_concave_points.png"
    ax.figure.savefig(path, dpi=120)
    print(f"\nPlot of the bins of {FEATURE!r} saved to {path}")


if __name__ == "__main__":
    main(Path(sys.argv[1]) if len(sys.argv) > 1 else None)
