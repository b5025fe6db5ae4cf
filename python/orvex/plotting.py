"""plot_tree: a tree drawn with matplotlib, leaves side by side and each parent centred above
its children."""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, Sequence

from orvex._docstrings import TREE_PICTURE_PARAMETERS, fill_doc
from orvex._estimator_base import OrvexTreeBase
from orvex._refinement import NativeTree
from orvex._tree_picture import PictureNode, describe_tree

if TYPE_CHECKING:
    from matplotlib.axes import Axes


@fill_doc(tree_parameters=TREE_PICTURE_PARAMETERS)
def plot_tree(
    model: OrvexTreeBase | NativeTree,
    feature_names: Sequence[str] | None = None,
    class_names: Sequence[Any] | None = None,
    precision: int = 3,
    fontsize: float = 9,
    ax: Axes | None = None,
) -> Axes:
    """Draw a fitted tree with matplotlib.

    Each node is a box: an inner node names its feature, and its edges carry the intervals (or
    categories) each child receives; a leaf shows its class (filled by class, paler when less
    pure) or its mean. Needs matplotlib: ``pip install "orvex[plot]"``.

    Parameters
    ----------
    {tree_parameters}
    fontsize : float, default=9
        Size of the text in the boxes.
    ax : matplotlib.axes.Axes or None, default=None
        Where to draw; None is the current axes.

    Returns
    -------
    matplotlib.axes.Axes
        The axes drawn on.

    See Also
    --------
    export_graphviz : The same tree as DOT text for Graphviz.

    Examples
    --------
    >>> import matplotlib
    >>> matplotlib.use("Agg")
    >>> import numpy as np
    >>> from orvex import OrvexTreeClassifier, plot_tree
    >>> X = np.array([[0.0], [1.0], [2.0], [3.0]])
    >>> tree = OrvexTreeClassifier(max_depth=1).fit(X, ["a", "a", "b", "b"])
    >>> import matplotlib.pyplot as plt
    >>> figure, ax = plt.subplots()
    >>> ax = plot_tree(tree, feature_names=["age"], ax=ax)
    >>> len(ax.texts)  # three boxes and the labels of two edges
    5
    """
    plt = _pyplot()
    nodes = describe_tree(model, feature_names, class_names, precision)
    ax = ax if ax is not None else plt.gca()
    positions = _layout(nodes)
    depth = max(node.depth for node in nodes.values())
    box = {"boxstyle": "round,pad=0.4", "edgecolor": "#444444"}
    for node in nodes.values():
        x, y = positions[node.id]
        for child, alternatives in zip(node.children, node.edge_alternatives):
            # One alternative per line keeps the labels of neighbouring edges narrow.
            text = "\nor ".join(alternatives)
            cx, cy = positions[child]
            ax.plot([x, cx], [y, cy], color="#888888", linewidth=1, zorder=1)
            # Nearer the child than the parent, so the labels of siblings do not meet.
            ax.annotate(text, (0.4 * x + 0.6 * cx, 0.4 * y + 0.6 * cy), ha="center", va="center",
                        fontsize=fontsize * 0.85, zorder=2,
                        bbox={"boxstyle": "round,pad=0.15", "facecolor": "white",
                              "edgecolor": "none"})
        ax.annotate(node.text, (x, y), ha="center", va="center", fontsize=fontsize, zorder=3,
                    bbox={**box, "facecolor": node.fill})
    width = max(x for x, _ in positions.values())
    ax.set_xlim(-0.6, width + 0.6)
    ax.set_ylim(-depth - 0.5, 0.5)
    ax.set_axis_off()
    return ax


def _layout(nodes: dict[int, PictureNode]) -> dict[int, tuple[float, float]]:
    """Leaves at 0, 1, 2, ... from left to right in preorder; a parent at its children's mean."""
    positions: dict[int, tuple[float, float]] = {}
    next_leaf = 0
    for node_id, node in nodes.items():
        if not node.children:
            positions[node_id] = (float(next_leaf), -float(node.depth))
            next_leaf += 1
    for node in reversed(list(nodes.values())):
        if node.children:
            xs = [positions[child][0] for child in node.children]
            positions[node.id] = (sum(xs) / len(xs), -float(node.depth))
    return positions


def _pyplot() -> Any:
    try:
        import matplotlib.pyplot as plt
    except ImportError as error:
        raise ImportError(
            'plot_tree needs matplotlib; install it with pip install "orvex[plot]"'
        ) from error
    return plt
