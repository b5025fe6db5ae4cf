"""
The bins and weight of evidence of a column
===========================================

:class:`~orvex.binning.SupervisedBinner` cuts a numeric column into intervals that separate
the events from the non-events. Its binning table gives each bin's count, event rate and weight
of evidence, WoE = ln(share of non-events / share of events): positive in safe bins, negative
in risky ones, and the information value sums how far the bins' shares differ. The event here
is a malignant tumour in scikit-learn's breast-cancer data, and every bin holds at least a
tenth of the samples. The last bin's event rate falls back below its neighbour's: asked for
``monotonic_trend="ascending"``, the binner would search for the best bins that rise
throughout, and here join the two.
"""

import matplotlib.pyplot as plt
import numpy as np
from sklearn.datasets import load_breast_cancer

from orvex import SupervisedBinner

COLUMN = "mean texture"

X, y = load_breast_cancer(return_X_y=True, as_frame=True)
binner = SupervisedBinner(min_bin_size=0.1).fit(X[[COLUMN]], 1 - y)
table = binner.binning_table(COLUMN)
print(table[["bin", "count", "event_rate", "woe", "iv"]].to_string(index=False,
                                                                 float_format="{:.3f}".format))

# %%
# The regular bins, drawn left to right; the missing bin is empty here (no value is missing).
regular = table.iloc[:-2]
figure, (counts, woe) = plt.subplots(2, 1, figsize=(8, 6), sharex=True)
positions = np.arange(len(regular))
counts.bar(positions, regular["count"], color="#9fb7d4")
counts.set_ylabel("samples")
rate = counts.twinx()
rate.plot(positions, regular["event_rate"], "o-", color="#b2182b")
rate.set_ylabel("event rate")
woe.bar(positions, regular["woe"],
        color=np.where(regular["woe"] < 0, "#b2182b", "#2166ac"))
woe.axhline(0, color="black", linewidth=0.8)
woe.set_ylabel("WoE")
woe.set_xticks(positions, regular["bin"], rotation=45, ha="right")
counts.set_title(f"{COLUMN}: information value {binner.information_value_[COLUMN]:.2f}")
figure.tight_layout()
