"""What a picture of a tree shows, whatever draws it: one box per node (text and fill colour) and
one labelled edge per child, saying which values of the routing feature lead there."""

from __future__ import annotations

import math
from dataclasses import dataclass, field
from typing import Any, Sequence

from OrvexTrees import ClassificationOrvexTree

from orvex._estimator_base import OrvexTreeBase
from orvex._refinement import NativeTree

# Colour-blind safe class colours (Okabe and Ito, then two more for ten classes); a leaf's fill fades towards white as it
# gets less pure, so a glance tells both the class and how sure the leaf is.
CLASS_COLOURS = ("#E69F00", "#56B4E9", "#009E73", "#F0E442", "#0072B2", "#D55E00", "#CC79A7",
                 "#999999", "#8C564B", "#17BECF")
LOW_VALUE_COLOUR, HIGH_VALUE_COLOUR = (255, 255, 255), (86, 180, 233)


@dataclass
class PictureNode:
    id: int
    text: str
    fill: str
    depth: int
    children: list[int] = field(default_factory=list)
    # Per child, the alternatives (intervals, categories, missing) that lead there.
    edge_alternatives: list[list[str]] = field(default_factory=list)


def describe_tree(
    model: OrvexTreeBase | NativeTree,
    feature_names: Sequence[str] | None = None,
    class_names: Sequence[Any] | None = None,
    precision: int = 3,
) -> dict[int, PictureNode]:
    """The nodes reachable from the root, by id, in preorder. Names default to the estimator's
    `feature_names_in_` and `classes_`, else x[k] and the class numbers."""
    if isinstance(model, OrvexTreeBase):
        # One read of the fitted model, so that a refit meanwhile cannot pair the names of one
        # model with the tree of another.
        fitted = model.fitted_model()
        tree, fitted_features, fitted_classes = fitted.tree, fitted.feature_names_in, fitted.classes
    else:
        tree, fitted_features, fitted_classes = model, None, None
    if not tree.fitted:
        raise ValueError("describe_tree: the tree is not fitted")
    features = _names(feature_names, fitted_features)
    classes = _names(class_names, fitted_classes)
    text = _Texts(features, classes, precision, tree)
    nodes = tree.nodes
    described: dict[int, PictureNode] = {}
    pending = [(tree.root, 0)]
    while pending:
        node_id, depth = pending.pop()
        node = nodes[node_id]
        described[node_id] = PictureNode(node_id, text.node(node), text.fill(node), depth,
                                         list(node["children"]), text.edges(node))
        pending.extend((child, depth + 1) for child in reversed(node["children"]))
    return described


def _names(given: Sequence[Any] | None, fitted: Any) -> list[str] | None:
    chosen = given if given is not None else fitted
    return None if chosen is None else [str(name) for name in chosen]


class _Texts:
    def __init__(self, features: list[str] | None, classes: list[str] | None, precision: int,
                 tree: NativeTree) -> None:
        self.features, self.classes, self.precision = features, classes, precision
        self.is_classification = isinstance(tree, ClassificationOrvexTree)
        values = [node["value"] for node in tree.nodes if node.get("value") is not None]
        self.value_range = (min(values, default=0.0), max(values, default=0.0))

    def number(self, value: float) -> str:
        """Fixed decimals without trailing zeros: 1260, 0.5, 2.25."""
        return f"{value:.{self.precision}f}".rstrip("0").rstrip(".")

    def feature(self, index: int) -> str:
        return self.features[index] if self.features else f"x[{index}]"

    def class_name(self, index: int) -> str:
        return self.classes[index] if self.classes else str(index)

    def node(self, node: dict[str, Any]) -> str:
        lines = []
        if not node["is_leaf"]:
            lines.append(self.routing_title(node))
        if self.is_classification:
            weights = node["class_weights"]
            total = sum(weights)
            best = weights.index(max(weights))
            share = weights[best] / total if total > 0 else 0.0
            lines += [f"class: {self.class_name(best)} ({share:.0%})",
                      f"weight: {self.number(total)}"]
        else:
            lines.append(f"value: {self.number(node['value'])}")
            if node.get("sample_count"):
                lines.append(f"samples: {node['sample_count']}")
        return "\n".join(lines)

    def routing_title(self, node: dict[str, Any]) -> str:
        if node["routing"] == "categorical":
            return "first set of " + ", ".join(self.feature(f) for f in node["routing_features"])
        return self.feature(node["routing_features"][0])

    def edges(self, node: dict[str, Any]) -> list[list[str]]:
        """Per child, the values that lead there; neighbouring bins of one child read as one
        interval, as refinement often cuts a feature finely and sends runs of bins together."""
        if node["is_leaf"]:
            return []
        per_child: list[list[str]] = [[] for _ in node["children"]]
        for text, child in self.bin_runs(node):
            per_child[child].append(text)
        return per_child

    def bin_runs(self, node: dict[str, Any]) -> list[tuple[str, int]]:
        """(text, child) for each run of neighbouring bins sent to one child, missing last."""
        bin_map = node["bin_to_partition"]
        missing = ("missing", bin_map[-1])
        if node["routing"] == "categorical":
            named = [self.feature(c) + " set" if c is not None else "none set"
                     for c in node["bin_categories"]]
            return [*zip(named, bin_map), missing]
        cuts = [t for t in node["thresholds"] if not math.isinf(t)]
        runs: list[tuple[str, int]] = []
        start = 0
        for b in range(1, len(cuts) + 2):
            if b == len(cuts) + 1 or bin_map[b] != bin_map[start]:
                low = cuts[start - 1] if start > 0 else None
                high = cuts[b - 1] if b <= len(cuts) else None
                runs.append((self.interval(low, high), bin_map[start]))
                start = b
        return [*runs, missing]

    def interval(self, low: float | None, high: float | None) -> str:
        if low is None:
            return "any value" if high is None else f"≤ {self.number(high)}"
        if high is None:
            return f"> {self.number(low)}"
        return f"({self.number(low)}, {self.number(high)}]"

    def fill(self, node: dict[str, Any]) -> str:
        if self.is_classification:
            weights = node["class_weights"]
            total = sum(weights)
            best = weights.index(max(weights))
            purity = weights[best] / total if total > 0 else 0.0
            # A node no purer than an even spread over the classes is white.
            even = 1 / len(weights)
            strength = 1.0 if even == 1 else max(0.0, (purity - even) / (1 - even))
            base = CLASS_COLOURS[best % len(CLASS_COLOURS)]
            return _blend((255, 255, 255), _rgb(base), strength)
        low, high = self.value_range
        position = (node["value"] - low) / (high - low) if high > low else 0.0
        return _blend(LOW_VALUE_COLOUR, HIGH_VALUE_COLOUR, position)


def _rgb(hex_colour: str) -> tuple[int, int, int]:
    return (int(hex_colour[1:3], 16), int(hex_colour[3:5], 16), int(hex_colour[5:7], 16))


def _blend(start: tuple[int, int, int], end: tuple[int, int, int], amount: float) -> str:
    mixed = (round(a + (b - a) * amount) for a, b in zip(start, end))
    return "#" + "".join(f"{channel:02x}" for channel in mixed)
