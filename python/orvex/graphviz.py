"""export_graphviz: a tree as Graphviz DOT text, boxes filled by class or value."""

from __future__ import annotations

from typing import Any, Sequence

from orvex._docstrings import TREE_PICTURE_PARAMETERS, fill_doc
from orvex._estimator_base import OrvexTreeBase
from orvex._refinement import NativeTree
from orvex._tree_picture import describe_tree


@fill_doc(tree_parameters=TREE_PICTURE_PARAMETERS)
def export_graphviz(
    model: OrvexTreeBase | NativeTree,
    feature_names: Sequence[str] | None = None,
    class_names: Sequence[Any] | None = None,
    precision: int = 3,
) -> str:
    """Write a fitted tree as DOT text for Graphviz.

    Render the text with ``dot -Tpng tree.dot -o tree.png``. Inner nodes name their feature,
    edges carry the intervals (or categories) each child receives, and leaves their class and
    share (filled by class) or their mean.

    Parameters
    ----------
    {tree_parameters}

    Returns
    -------
    str
        The DOT text of one digraph.

    See Also
    --------
    plot_tree : The same tree drawn with matplotlib.

    Examples
    --------
    >>> import numpy as np
    >>> from orvex import OrvexTreeClassifier, export_graphviz
    >>> X = np.array([[0.0], [1.0], [2.0], [3.0]])
    >>> tree = OrvexTreeClassifier(max_depth=1).fit(X, [0, 0, 1, 1])
    >>> print(export_graphviz(tree, feature_names=["age"]))
    digraph Tree {
    node [shape=box, style="rounded,filled", fontname="Helvetica"];
    edge [fontname="Helvetica", fontsize=10];
    0 [label="age\\nclass: 0 (50%)\\nweight: 4", fillcolor="#ffffff"];
    1 [label="class: 0 (100%)\\nweight: 2", fillcolor="#e69f00"];
    2 [label="class: 1 (100%)\\nweight: 2", fillcolor="#56b4e9"];
    0 -> 1 [label="≤ 1.5 or missing"];
    0 -> 2 [label="> 1.5"];
    }
    <BLANKLINE>
    """
    nodes = describe_tree(model, feature_names, class_names, precision)
    lines = [
        "digraph Tree {",
        'node [shape=box, style="rounded,filled", fontname="Helvetica"];',
        'edge [fontname="Helvetica", fontsize=10];',
    ]
    for node in nodes.values():
        lines.append(f'{node.id} [label="{_escape(node.text)}", fillcolor="{node.fill}"];')
    for node in nodes.values():
        for child, alternatives in zip(node.children, node.edge_alternatives):
            text = " or ".join(alternatives)
            lines.append(f'{node.id} -> {child} [label="{_escape(text)}"];')
    lines.append("}")
    return "\n".join(lines) + "\n"


def _escape(text: str) -> str:
    return text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
