"""OrvexTreeClassifier: a multi-way classification tree refined by Rebranch, as a scikit-learn
classifier."""

from __future__ import annotations

import re
from typing import Any, ClassVar, cast

import numpy as np
from numpy.typing import ArrayLike, NDArray
from OrvexTrees import ClassificationOrvexTree
from sklearn.base import ClassifierMixin
from sklearn.utils.class_weight import compute_sample_weight
from sklearn.utils.multiclass import check_classification_targets

from orvex._criteria import CLASSIFICATION, criteria_of
from orvex._docstrings import SAMPLES_PARAMETER, fill_doc
from orvex._estimator_base import DEFAULT_SWEEPS, OrvexTreeBase, keep_parameters
from orvex._exact_subtrees import ExactSearch, exact_search
from orvex._training_inputs import checked_weights, class_codes
from orvex._validation import StrOptions

_LEAF_CLASS = re.compile(r"class: (\d+)")
# search="auto" and n_restarts="auto" work only where X has at most this many entries: there a
# searched fit with its restarts stays within a few seconds on one core, and on larger samples
# the fit keeps the time of greedy growth and refinement.
_AUTO_ENTRIES = 10**5
_AUTO_RESTARTS = 5


class OrvexTreeClassifier(ClassifierMixin, OrvexTreeBase):
    """Multi-way classification tree, grown greedily or by lookahead, then refined.

    Growth is greedy or, on small binary trees, an exact lookahead; refinement is a few
    Rebranch sweeps. Every inner node bins one feature with a small Gini or entropy tree and
    sends each bin, and the bin of missing values, to a child. Labels may be of any kind
    (`classes_`).

    Parameters
    ----------
    criterion : {"gini", "entropy", "log_loss"} or None, default None
        Impurity of the tree's splits and of every node's routing; None is "gini", and
        "log_loss" is "entropy", as in scikit-learn.
    max_depth : int or None, default None
        Most levels of splits of the tree, so no leaf lies deeper (the root is level 0); None
        for no limit.
    min_samples_split : int or float, default 2
        Fewest training samples a node needs to be split, at least 2; a float in (0, 1] is
        that fraction of the training samples, rounded up, as in scikit-learn.
    min_samples_leaf : int or float, default 1
        Fewest training samples of a regular bin of a routing, hence of a child (a child may
        also receive the samples whose routing feature is missing); a float in (0, 1) is that
        fraction of the training samples, rounded up, as in scikit-learn.
    min_routing_gain : float, default 1e-7
        Least gain (the impurity decrease of a bin times its share of the node's training
        weight) for a node's routing to cut one of its bins in two. It limits how finely each
        node bins its feature, not the tree: whether a node is split at all is
        `min_impurity_decrease`'s to say.
    max_routing_depth : int or None, default None
        Most levels of the small tree that bins a node's feature (its routing); it limits each
        node's binning, not the tree, whose depth `max_depth` limits. None for no limit.
    min_impurity_decrease : float, default 0.0
        A node is split only when the weighted impurity decrease of its best routing, divided
        by the total training weight, is at least this, as in scikit-learn.
    max_branches : int or None, default 2
        Most children of a node, and most intervals a routing cuts its feature into, in growth
        and in refinement alike (None: no cap, so that a routing may cut its feature into as
        many bins as it has distinct values). The default makes binary trees, as readable as
        scikit-learn's and as deep as `max_depth` says; with the other defaults (search and
        restarts) they beat CART of equal depth on the 14 real classification sets of
        bench/tree_quality.py by 0.028, 0.018, 0.011 and 0.007 mean test accuracy at depths 2,
        3, 4 and 6, winning 8 to 10 of the sets at each (3 branches lose at depths 4 and 6).
    n_sweeps : int, default 3
        Rebranch sweeps after growth; 0 keeps the greedy tree. Each sweep refits every inner
        node's routing bottom-up, then the leaves. Measured on the breast-cancer, wine, digits
        and diabetes data (bench/refinement_sweeps.py), the first sweep brings most of the
        gain, the second the rest, and from the third on the tree no longer changes; 3 keeps a
        margin at about twice the greedy fit's time.
    penalty : float, default 0.0
        Cost of a routing that sends samples to more than one child, in units of the total
        training weight: a routing is kept only when it wins more than `penalty` times the
        total weight over sending everything to one child. With 1000 training samples of
        weight 1, `penalty=0.001` asks each split to classify at least one more sample
        correctly; 0.1 asks 100 more, which removes nearly every split.
    verbose : bool, default False
        Print the training loss and the number of changed nodes after every sweep.
    max_leaf_nodes : int or None, default None
        Most leaves of the grown tree (at least 2). With a limit the tree grows best-first, as
        scikit-learn's trees do: the node whose routing lowers the weighted impurity most is
        split next, and a routing with more children than the leaves left is searched again
        with at most that many. Refinement never adds leaves, so the limit holds after it.
    random_state : int, RandomState instance or None, default None
        Draws the bootstrap samples of the restarts (`n_restarts`); growth, search and
        refinement are deterministic (ties go to the lowest feature) and do not read it. None
        stands for the seed 0, as in LightGBM, so that a default fit is reproducible; an int
        picks other draws, and a RandomState instance draws from that generator.
    n_restarts : int or "auto", default "auto"
        Further fits from perturbed starts: each grows its tree (and its lookahead search) on a
        bootstrap sample of the training samples (each weight times a Poisson(1) count), gives
        it the statistics of the training samples, then refines it on them, as the first fit
        does. The tree of lowest penalised training loss (the loss plus `penalty` per routing
        that sends samples to more than one child) is kept; ties keep the earlier, so restarts
        never raise that loss. Each restart costs about one fit. "auto" makes 5 restarts when
        X has at most 10**5 entries, and none with `n_sweeps=0` or for a searched tree of
        `max_depth` 2, which is optimal already.
    class_weight : dict, "balanced" or None, default None
        Weights of the classes, keyed by label, that multiply the sample weights in growth and
        refinement; "balanced" weighs each class by the total sample weight / (n_classes * the
        class's weight), which is n_samples / (n_classes * its count) without sample weights,
        as in scikit-learn, and treats a weight of 2 as the sample twice.
    search : {"auto", "exact", "greedy"}, default "auto"
        How the splits are searched. "exact" grows the tree by lookahead: every split is the
        root split of the binary subtree of depth at most two that classifies the most training
        weight of its node correctly, less `penalty`, over every threshold of every pair of
        features (OrvexTrees.best_depth_two_tree), and the bottom two levels are that subtree;
        the grown tree replaces the greedy one when it classifies more weight correctly. After
        every sweep, each subtree that may hold two more levels (rooted at depth max_depth - 2,
        or a shallower leaf) gives way to the searched subtree when that beats it. A tree of
        `max_depth` 2 is optimal.
        The search applies to binary trees of a set `max_depth` of at least 2 without
        `max_leaf_nodes`; elsewhere it is skipped. One search takes about a tenth of a second
        on 10**4 samples of 20 features, and a fit makes one per node above the bottom two
        levels and one per bottom subtree after every sweep. "greedy" keeps growth and
        refinement alone. "auto" searches where the search applies and X has at most 10**5
        entries (n_samples * n_features).
    n_jobs : int or None, default None
        Native threads of growth and refinement, counted as in scikit-learn: None is one, -1
        every core the process may run on, -2 all but one; 0 is refused. The fitted tree is
        the same for every count. Restarts and the exact search run one after another.

    Attributes
    ----------
    classes_ : ndarray of shape (n_classes,)
        The labels fit saw, sorted.
    n_features_in_ : int
        The number of features fit saw.
    feature_names_in_ : ndarray of str
        The column names of X, only when X had string column names.
    tree_ : OrvexTrees.ClassificationOrvexTree
        The fitted native tree; its class k is `classes_[k]`.
    feature_importances_ : ndarray of shape (`n_features_in_`,)
        Each feature's share of the total weighted impurity decrease its routings bring, under
        the tree's criterion, measured on the training samples after refinement (refinement may
        make a routing's decrease negative). Sums to 1, or is all zeros for a lone leaf.

    Examples
    --------
    >>> from orvex import OrvexTreeClassifier
    >>> X = [[0.0, 5.0], [1.0, 4.0], [2.0, 5.0], [10.0, 4.0], [11.0, 5.0], [12.0, 4.0]]
    >>> model = OrvexTreeClassifier(max_depth=2).fit(X, ["no", "no", "no", "yes", "yes", "yes"])
    >>> model.predict([[0.5, 5.0], [11.5, 4.0]]).tolist()
    ['no', 'yes']
    >>> model.feature_importances_.tolist()
    [1.0, 0.0]
    """

    _parameter_constraints: ClassVar[dict[str, list[Any]]] = {
        **OrvexTreeBase._parameter_constraints,
        "criterion": [StrOptions(set(criteria_of(CLASSIFICATION))), None],
        "class_weight": [dict, StrOptions({"balanced"}), None],
        "search": [StrOptions({"auto", "exact", "greedy"})],
    }
    _default_criterion = criteria_of(CLASSIFICATION)[0]
    class_weight: dict[Any, float] | str | None
    search: str

    def __init__(
        self,
        criterion: str | None = None,
        max_depth: int | None = None,
        min_samples_split: int | float = 2,
        min_samples_leaf: int | float = 1,
        max_branches: int | None = 2,
        min_routing_gain: float = 1e-7,
        max_routing_depth: int | None = None,
        min_impurity_decrease: float = 0.0,
        n_sweeps: int = DEFAULT_SWEEPS,
        penalty: float = 0.0,
        verbose: bool = False,
        max_leaf_nodes: int | None = None,
        random_state: int | np.random.RandomState | None = None,
        n_restarts: int | str = "auto",
        class_weight: dict[Any, float] | str | None = None,
        search: str = "auto",
        n_jobs: int | None = None,
    ) -> None:
        keep_parameters(self, locals())

    @fill_doc(samples_parameter=SAMPLES_PARAMETER)
    def predict(self, X: ArrayLike) -> NDArray[Any]:
        """Predict the class of each sample: the first class of largest weight at its leaf.

        Parameters
        ----------
        {samples_parameter}

        Returns
        -------
        ndarray of shape (n_samples,)
            Labels among `classes_`.

        Examples
        --------
        >>> from orvex import OrvexTreeClassifier
        >>> X = [[0.0], [1.0], [2.0], [10.0], [11.0], [12.0]]
        >>> model = OrvexTreeClassifier(max_depth=1).fit(X, ["a", "a", "a", "b", "b", "b"])
        >>> model.predict([[1.5], [float("nan")], [20.0]]).tolist()
        ['a', 'a', 'b']
        """
        fitted, features = self._fitted_and_features(X)
        labels: NDArray[Any] = _known(fitted.classes)[fitted.tree.predict(features)]
        return labels

    @fill_doc(samples_parameter=SAMPLES_PARAMETER)
    def predict_proba(self, X: ArrayLike) -> NDArray[np.float64]:
        """Predict class probabilities: the class weights of each sample's leaf, normalised.

        Parameters
        ----------
        {samples_parameter}

        Returns
        -------
        ndarray of shape (n_samples, n_classes)
            Probabilities, columns in the order of `classes_`.

        Examples
        --------
        >>> from orvex import OrvexTreeClassifier
        >>> X = [[0.0], [1.0], [2.0], [10.0], [11.0], [12.0]]
        >>> model = OrvexTreeClassifier(max_depth=1, min_samples_leaf=3)
        >>> model.fit(X, [0, 0, 1, 1, 1, 1]).predict_proba([[0.5], [11.0]]).round(3).tolist()
        [[0.667, 0.333], [0.0, 1.0]]
        """
        fitted, features = self._fitted_and_features(X)
        tree = cast(ClassificationOrvexTree, fitted.tree)
        probabilities: NDArray[np.float64] = tree.predict_proba(features)
        return probabilities

    @property
    def classes_(self) -> NDArray[Any]:
        """The labels fit saw, sorted.

        Examples
        --------
        >>> from orvex import OrvexTreeClassifier
        >>> model = OrvexTreeClassifier().fit([[0.0], [1.0], [2.0]], ["b", "a", "b"])
        >>> model.classes_.tolist()
        ['a', 'b']
        """
        return _known(self.fitted_model().classes)

    def _training_weights(
        self, sample_weight: ArrayLike | None, features: NDArray[np.float32], y: ArrayLike
    ) -> NDArray[np.float32] | None:
        weights = checked_weights(sample_weight, features)
        if self.class_weight is None:
            return weights
        base = np.ones(len(features)) if weights is None else weights.astype(np.float64)
        factors: NDArray[np.float64]
        if self.class_weight == "balanced":
            factors = _balancing_factors(np.asarray(y), base)
        else:
            factors = compute_sample_weight(self.class_weight, y)
        return (factors * base).astype(np.float32)

    def _bottom_search(
        self, X: NDArray[np.float32], y: NDArray[np.uint64],
        sample_weight: NDArray[np.float32] | None, classes: NDArray[Any] | None,
    ) -> ExactSearch | None:
        if self.search == "greedy" or self.max_depth is None or self.max_depth < 2:
            return None
        if self.max_branches != 2:
            return None
        if self.max_leaf_nodes is not None:
            return None
        if self.search == "auto" and X.size > _AUTO_ENTRIES:
            return None
        return exact_search(X, y, sample_weight, len(_known(classes)), self.max_depth,
                            self._leaf_size(len(X)), self._split_size(len(X)), self.penalty)

    def _auto_restarts(self, X: NDArray[np.float32], search: ExactSearch | None) -> int:
        if self.n_sweeps == 0:
            return 0  # "keeps the greedy tree" (or the searched one), as n_sweeps promises
        if search is not None and search.max_depth <= 2:
            return 0  # the searched tree is optimal: restarts could at best tie with it
        return _AUTO_RESTARTS if X.size <= _AUTO_ENTRIES else 0

    def _new_native_tree(
        self, n_samples: int, classes: NDArray[Any] | None
    ) -> ClassificationOrvexTree:
        return ClassificationOrvexTree(**self.native_settings(n_samples),
                                       n_classes=len(_known(classes)))

    def _encode_targets(self, targets: NDArray[Any]) -> tuple[NDArray[np.uint64], NDArray[Any]]:
        check_classification_targets(targets)
        classes, encoded = np.unique(targets, return_inverse=True)
        return encoded.astype(np.uint64), classes

    def _encode_known_targets(
        self, targets: NDArray[Any], classes: NDArray[Any] | None
    ) -> NDArray[np.uint64]:
        return class_codes(targets, _known(classes))

    def _name_leaf_outputs(self, text: str, classes: NDArray[Any] | None) -> str:
        names = _known(classes)
        return _LEAF_CLASS.sub(lambda match: f"class: {names[int(match[1])]}", text)


def _known(classes: NDArray[Any] | None) -> NDArray[Any]:
    """The classes of a classifier's model, which has them (only a regressor's is None)."""
    if classes is None:
        raise AttributeError("the model has no classes")
    return classes


def _balancing_factors(y: NDArray[Any], weights: NDArray[np.float64]) -> NDArray[np.float64]:
    """Each sample's class factor total / (n_classes * class total), over the sample weights:
    counted in weight rather than in samples, so that a weight of 2 acts as the sample twice.
    A class of no weight gets factor 0, since none of its samples counts anyway."""
    _, classes = np.unique(y, return_inverse=True)
    totals = np.bincount(classes, weights=weights)
    targets = totals.sum() / len(totals)
    per_class = np.divide(targets, totals, out=np.zeros_like(totals), where=totals > 0)
    return per_class[classes]
